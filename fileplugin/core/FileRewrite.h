// Rewriting a file in place through a temporary file on its own file system: the new contents
// are written beside the file and exchanged with it, so that neither a failure nor a kill leaves
// the file part-written.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/StagingFolder.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string>

namespace varnel {

// The creator and type of the record's file from its Finder information; 'ttxt' and 'TEXT'
// when the catalogue cannot be read.
void getFileTypeCreator(const FileSpecRecord *record, uint32_t *creator, uint32_t *type);

// True when a run writes into the source itself: the destination path is empty or the same text
// as the source path.
bool writesInPlace(const tbx::Text &sourcePath, const tbx::Text &destinationPath);

// A rewrite's temporary file, its record, and the staging folder it lies in.
class TemporaryFile {
public:
  TemporaryFile() = default;
  ~TemporaryFile() { release(); }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  FileSpecRecord *record() const { return record_; }
  // Gives the file a name beginning with the prefix in place of "_VARNELTMP", which the clearing
  // of the folder leaves alone, and lets it outlive the release; 0 or the error of renaming.
  int32_t keepUnderName(const char *prefix, std::string *keptPath);
  // Removes the file (by the name it was made with) and lets go of its folder.
  void release();

private:
  friend int32_t makeTempFileSpec(const FileSpecRecord *source, const char *extension,
                                  uint32_t options, TemporaryFile *temporary);
  FileSpecRecord *record_ = nullptr;
  std::string path_;
  StagingFolder folder_;
};

// A new empty temporary file "_VARNELTMP<seconds since 1904>[.extension]" of type and creator
// 'trsh' in a staging folder on the source's file system (see StagingFolder), held until the file
// is released. Options 0x4 and 0x10 give the record its POSIX path. -48 when the name is taken
// (in the same second).
int32_t makeTempFileSpec(const FileSpecRecord *source, const char *extension, uint32_t options,
                         TemporaryFile *temporary);

// One rewrite of a file in place: the new contents are written into a temporary file, which then
// takes the file's place in one step (the two trade places, so the file keeps its name, Finder
// information, resource fork, rights and creation date). At every instant the file holds either
// its former contents or all of the new ones. A file the exchange cannot keep whole keeps its
// identity instead: one with more than one hard link, another user's file (whose owner a new
// file of ours cannot take), or one in a folder we may not change. Once the new contents are
// complete beside it they are copied into it.
class InPlaceRewrite {
public:
  explicit InPlaceRewrite(FileSpecRecord *file) : file_(file) {}
  ~InPlaceRewrite();
  InPlaceRewrite(const InPlaceRewrite &) = delete;
  InPlaceRewrite &operator=(const InPlaceRewrite &) = delete;

  // Makes the temporary file, with the extension when one is given; 0 or an error code (the file
  // is untouched).
  int32_t prepare(const char *extension = nullptr);
  FileSpecRecord *reading() const { return file_; }
  FileSpecRecord *writing() const { return temporary_.record(); }
  // After a successful rewrite (status 0) the new contents take the file's place; after a failed
  // one the file is left as it was. Either way no temporary file remains. The status, or the
  // error of finishing.
  int32_t finish(int32_t status);

private:
  int32_t keepNewContents();
  int32_t copyIntoFile();

  FileSpecRecord *file_;
  TemporaryFile temporary_;
  bool finished_ = true;
};

} // namespace varnel
