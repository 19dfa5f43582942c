// The calls the view tree makes into the platform layer (views/platform), which is built above it:
// the host view class, view animation, the accessibility object of a host view and the native
// half of the scroll view. Core declares here each interface it calls, as an entry of this table;
// the platform folder fills the entries from a static initialiser, so they are in place as soon as
// libPictor is loaded. An empty entry is ordinary absence (no host view, no animation), which is
// how core runs in its own tests, without the platform folder.
#pragma once

struct PlatformServices {};

PlatformServices &platformServices();
