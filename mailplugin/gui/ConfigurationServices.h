// Connects the configuration dialog to the core: the Configure function's and the host's
// preferences message.
#pragma once

// Fills the configuration entries of the core's service tables; call once before init.
void installConfigurationServices();
