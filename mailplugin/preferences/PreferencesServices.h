// Connects the preferences store to the core: creating, refreshing and destroying the store,
// its folder, and the boolean preferences registration reads.
#pragma once

// Fills the store's entries of the core's service tables; call once before init.
void installPreferencesServices();
