// The private folder, on a file's own file system, where a rewrite of the file stages its new
// contents, and the clearing of what rewrites that were killed left there.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// Staged files begin with this name; one that a killed rewrite left is removed by a later one.
inline constexpr char kStagedFilePrefix[] = "_VARNELTMP";

// A folder only this user can change, on the file system of a given file, held while one rewrite
// stages its file in it.
class StagingFolder {
public:
  StagingFolder() = default;
  ~StagingFolder() { release(); }
  StagingFolder(const StagingFolder &) = delete;
  StagingFolder &operator=(const StagingFolder &) = delete;

  // Takes the per-user temporary folder when it lies on the file's file system, else
  // ".TemporaryItems.<uid>" beside the file; when another user or a link has that name, a fresh
  // private folder beside it (the one every process of this user finds). The folder stays held
  // (a shared lock) until released; the staged files that killed rewrites left in it are removed
  // first, when no other rewrite holds it. 0 or the error.
  int32_t open(const std::string &filePath);
  const std::string &path() const { return path_; }
  // Lets go of the folder; a folder made beside the file goes when it is empty and no other
  // rewrite holds it.
  void release();

private:
  std::string path_;
  bool besideFile_ = false;
  int lock_ = -1;
};

} // namespace varnel
