// Connects the preferences store to the core: creating, refreshing and destroying the store,
// its folder, the boolean preferences registration reads, and the configuration calls (the
// Configure function's and the host's preferences message).
#pragma once

// Fills the preferences entries of the core's service tables; call once before init.
void installPreferencesServices();
