// Rewriting a file in place: the new contents are written into a staged file of the system's one
// file replacement (CoreServices/WholeFileWriter.h), which then puts them in the file's place.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <CoreServices/WholeFileWriter.h>

#include <cstdint>
#include <string>

namespace varnel {

// The plug-in's staged files begin with the first name (a killed rewrite's is removed by the next
// one staging in that folder); the new contents copied into a file that keeps its identity are
// kept under the second meanwhile, which nothing removes.
inline constexpr char kStagedFilePrefix[] = "_VARNELTMP";
inline constexpr char kKeptFilePrefix[] = "_VARNELKEEP";

// The creator and type of the record's file from its Finder information; 'ttxt' and 'TEXT'
// when the catalogue cannot be read.
void getFileTypeCreator(const FileSpecRecord *record, uint32_t *creator, uint32_t *type);

// True when a run writes into the source itself: the destination path is empty or the same text
// as the source path.
bool writesInPlace(const tbx::Text &sourcePath, const tbx::Text &destinationPath);

// The names of the plug-in's staged files: "_VARNELTMP" and the current time in seconds since
// 1904 with the extension when one is given, else a random name.
TBXReplacementOptions rewriteOptions(const char *extension = nullptr, bool timed = true);

// The plug-in's code of a replacement's errno.
int32_t replacementStatus(int failure);
// The plug-in's code of a commit's answer: kFileChangedCopyFailedError when the copy into a file
// failed after changing it, with the failure's text, which names the kept new contents, in the
// system log.
int32_t commitStatus(const TBXFileReplacement &replacement, int failure, const std::string &error);

// The POSIX path a rewrite of the record's file replaces: the file a link names.
std::string rewrittenPath(FileSpecRecord *record);

// One rewrite of a file in place: the new contents are written into a staged file of type and
// creator 'trsh', which the replacement then puts in the file's place keeping its name, Finder
// information, resource fork, rights, owner, group, links and creation date. The staged record's
// path leads through the held staging folder. What a failure, a kill or a power cut leaves is the
// replacement's to say (WholeFileWriter.h).
class InPlaceRewrite {
public:
  explicit InPlaceRewrite(FileSpecRecord *file) : file_(file) {}
  ~InPlaceRewrite();
  InPlaceRewrite(const InPlaceRewrite &) = delete;
  InPlaceRewrite &operator=(const InPlaceRewrite &) = delete;

  // Makes the staged file, with the extension when one is given; 0 or an error code (the file is
  // untouched).
  int32_t prepare(const char *extension = nullptr);
  FileSpecRecord *reading() const { return file_; }
  FileSpecRecord *writing() const { return staged_.record; }
  // After a run that failed with `status`: when it ran out of room (-34, or a quota) in a
  // temporary folder on another disk than the file's, stages again beside the file and answers 0,
  // writing() then naming a new, empty staged file for the run to be made again; otherwise (and
  // when that cannot be done, which the system log says) the status, and the file is as it was.
  int32_t restageForRoom(int32_t status);
  // After a successful rewrite (status 0) the new contents take the file's place; after a failed
  // one the file is left as it was. Either way no staged file remains. The status, or the error
  // of finishing.
  int32_t finish(int32_t status);

private:
  FileSpecRecord *file_;
  TBXFileReplacement replacement_;
  FileSpecOwner staged_;
  bool finished_ = true;
};

// A new file written the same way: the contents go into a staged file with the given creator and
// type (none when both are 0), which the replacement puts at the path only when the run succeeds
// and nothing stands there by then. Until then nothing is at the path, so another user who may
// change its folder can neither receive the contents nor have the caller remove a file of theirs
// in its place; a failure or a kill leaves no file at the path.
class NewFileRewrite {
public:
  NewFileRewrite() = default;
  ~NewFileRewrite();
  NewFileRewrite(const NewFileRewrite &) = delete;
  NewFileRewrite &operator=(const NewFileRewrite &) = delete;

  // Makes the staged file, with the extension when one is given; 0 or an error code.
  int32_t prepare(const std::string &path, uint32_t creator, uint32_t type,
                  const char *extension = nullptr);
  FileSpecRecord *writing() const { return staged_.record; }
  // After a successful run (status 0) the new file takes the path, or the run answers -48 when
  // an item has appeared there; after a failed one nothing does. The status, or the error of
  // finishing.
  int32_t finish(int32_t status);

private:
  TBXFileReplacement replacement_;
  FileSpecOwner staged_;
  bool finished_ = true;
};

} // namespace varnel
