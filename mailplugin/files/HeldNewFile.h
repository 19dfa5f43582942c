// A new file the plug-in makes in a folder that others may change (a team folder the user names
// for an export or a text file), held by descriptor from its creation until it is let go.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// The file is written through its descriptor, never reopened by name, so that another user who
// renames it away and puts a file of theirs under its name receives nothing; and a file whose
// writing failed is removed only while its name still leads to it, so that what they put there
// (one of the caller's files among them) is left as it is. Tests act on each file as it is made,
// with its path, through TBXSetNewItemHook.
class HeldNewFile {
public:
  HeldNewFile() = default;
  ~HeldNewFile();
  HeldNewFile(const HeldNewFile &) = delete;
  HeldNewFile &operator=(const HeldNewFile &) = delete;

  // Makes the file `name` in the folder at `folderPath` with `mode` under the umask, never
  // opening what stands there already (EEXIST) or a link: 0, or the errno of the failure.
  int make(const std::string &folderPath, const std::string &name, mode_t mode);
  bool made() const { return made_; }
  // Open for reading and writing until closeFile(); a writer that closes its own takes a dup.
  int descriptor() const { return descriptor_; }
  const std::string &path() const { return path_; }

  // Whether the file's name in the held folder still leads to it.
  bool stillNamed() const;
  // Where its name no longer leads to it, empties the file through its descriptor, wherever
  // someone moved it, and answers true.
  bool emptyIfMovedAway();
  // Closes the file's descriptor, as a writer does to learn of a delayed write error, while the
  // folder stays held for remove(): 0 or the errno of the close.
  int closeFile();
  // Removes the file while its name in the held folder still leads to it, and lets it go: 0, or
  // ESTALE (the item under the name is left as it is) or another errno.
  int remove();
  // Closes the file and the folder, leaving the file where it is.
  void release();

private:
  int folder_ = -1, descriptor_ = -1;
  bool made_ = false;
  std::string name_, path_;
  struct stat status_ {};
};
