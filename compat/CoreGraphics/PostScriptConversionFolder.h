// The private folders conversions work in, under the temporary folder. Every process that uses one
// (the process that made it, then its interpreter) holds a shared lock on it while it does, so
// that a folder whose lock is free belongs to a conversion whose processes are all gone: what such
// a conversion left, and the copy of the document in it, can be removed without touching a
// conversion still running.
#pragma once

#include <string>

namespace tbx_cg {

// The start of every conversion folder's name, which mkdtemp completes with six characters.
inline constexpr const char *kConversionFolderPrefix = "tbx-psconvert-";

// A conversion folder and a descriptor of it. In the process that made the folder the descriptor
// holds its shared lock; closing it lets the lock go.
struct ConversionFolder {
  std::string path;
  int descriptor = -1;
};

// Whether a conversion folder may be made in the folder: conversions reach theirs by path, so no
// other user may rename items there (only this user or root may change it, or it has the sticky
// bit, as /tmp has).
bool holdsConversionFolders(const std::string &temporaryRoot);

// Makes a new private folder under temporaryRoot and takes its lock; false, *failure saying why,
// when it cannot, or when temporaryRoot may not hold conversion folders.
bool createConversionFolder(const std::string &temporaryRoot, ConversionFolder *folder,
                            std::string *failure);

// Removes the folder (when its path still leads to it) and closes its descriptor.
void removeConversionFolder(ConversionFolder &folder);

// Removes the folder once no process holds it any more: with wait, waits for that; without, gives
// up at once (false, the descriptor kept) while a process still does.
bool removeConversionFolderWhenReleased(ConversionFolder &folder, bool wait);

// Takes the lock an interpreter holds on the folder it works in, given open as folder; false when
// the folder is being removed as abandoned.
bool lockConversionFolder(int folder);

// Removes every entry of the folder open as folder, then the folder itself, named name in the
// folder open as parent, when that name still leads to it. False when something stays.
bool removeConversionFolderAt(int parent, const char *name, int folder);

// Removes the conversion folders under temporaryRoot that belong to this user and that no process
// holds any more: of a service, or of an interpreter, killed before its folder was removed.
// Folders of other users, links and anything in use are left alone. Answers how many went.
int removeAbandonedConversionFolders(const std::string &temporaryRoot);

} // namespace tbx_cg
