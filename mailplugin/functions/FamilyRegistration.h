// Puts the callbacks of the e-mail functions and script steps into the core's registration rows.
#pragma once

// Call once before init; the rows of members not built yet stay without a callback.
void installEmailFunctions();
