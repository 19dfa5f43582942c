// Private folders of this user inside folders every user may write to (as /tmp is), found at the
// same path by every process of the user.
#pragma once

#include <optional>
#include <string>

// A real folder (not a link) owned by this user that nobody else can enter, or, on a disk whose
// mount fixes every item's owner and mode (a USB disk, a share with forced owners), any folder of
// that disk, since none there can be more private (TBXIsPrivateAsItsDiskAllows); otherwise false,
// with the reason in error.
bool TBXIsUserPrivateFolder(const std::string &path, std::string &error);

// True when no other user can rename or remove this user's items in the folder at path (links
// followed): only this user or root may change it, or it has the sticky bit, as /tmp has.
// Otherwise false, with the reason in error: a folder of our own there, reached by its path, could
// be renamed away and another put in its place.
bool TBXOthersCannotRenameIn(const std::string &path, std::string &error);

// The folder `name` inside `sharedFolder`, created with mode 0700, when it is a real folder of this
// user closed to others (TBXIsUserPrivateFolder). When the name is taken otherwise (another user's
// folder, a link, a folder open to others), it is never used: a fresh private folder is made beside
// it, and its path is recorded in a place of the user's own ($XDG_RUNTIME_DIR when it is the user's
// and private, else the caches folder), where every process of the user finds the same one for as
// long as it stays private. Nullopt, with the reason in error, when neither can be had, or when
// other users may rename items in the shared folder (TBXOthersCannotRenameIn).
std::optional<std::string> TBXUserPrivateFolder(const std::string &sharedFolder,
                                                const std::string &name, std::string &error);
