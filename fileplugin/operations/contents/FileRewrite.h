// Rewriting a file in place through a temporary file on its own file system: either the file is
// copied first and rewritten from the copy, or a new file is written and exchanged with it.
// Whichever way, a rewrite that fails leaves the file as it was.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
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

// True when the file is copied first: the system is above 9 and its minor version above 12.
bool rewritesCopyFirst();

// A new temporary file "_VARNELTMP<seconds since 1904>[.extension]" on the source's file
// system, in a folder no other user can read or change: a copy of the source (copy-first) or an
// empty file of type and creator 'trsh'. Options 0x4 and 0x10 give the record its POSIX path.
// -48 when the name is taken (in the same second). The caller frees the record; the folder a
// private one was made in is handed back for removal once the file has gone.
int32_t makeTempFileSpec(const FileSpecRecord *source, const char *extension, uint32_t options,
                         FileSpecRecord **temporaryOut, bool copyFirst,
                         std::string *privateFolderOut);

// One rewrite of a file in place. The rewrite reads `reading()` and writes `writing()`, both
// closed again before `finish`; a rewrite that is never finished counts as failed.
class InPlaceRewrite {
public:
  explicit InPlaceRewrite(FileSpecRecord *file) : file_(file) {}
  ~InPlaceRewrite();
  InPlaceRewrite(const InPlaceRewrite &) = delete;
  InPlaceRewrite &operator=(const InPlaceRewrite &) = delete;

  // Makes the temporary file, with the extension when one is given; 0 or an error code (the file
  // is untouched). Without `mayCopyFirst` the new contents are always written into the
  // temporary file and exchanged with the file.
  int32_t prepare(const char *extension = nullptr, bool mayCopyFirst = true);
  FileSpecRecord *reading() const { return copyFirst_ ? temporary_ : file_; }
  FileSpecRecord *writing() const { return copyFirst_ ? file_ : temporary_; }
  // After a successful rewrite the new contents take the file's place; after a failed one
  // (status not 0) the file keeps or gets back its former contents. Either way no temporary file
  // remains. The status, or the error of finishing.
  int32_t finish(int32_t status);

private:
  int32_t keepNewContents();
  void restoreFormerContents();
  void removeTemporaryFile();

  FileSpecRecord *file_;
  FileSpecRecord *temporary_ = nullptr;
  bool copyFirst_ = false;
  bool finished_ = true;
  std::string privateFolder_;
};

// Where one run writes: the file itself through a temporary file, or a separate destination this
// run creates with the source's type and creator and removes again when the run fails.
class RewriteTarget {
public:
  explicit RewriteTarget(FileSpecRecord *source) : source_(source), rewrite_(source) {}
  ~RewriteTarget();
  RewriteTarget(const RewriteTarget &) = delete;
  RewriteTarget &operator=(const RewriteTarget &) = delete;

  // In place: the temporary file (see InPlaceRewrite::prepare). Otherwise the destination is
  // created empty ("-NoCreator" and "-NoFileType" leave out the codes); -48 when it exists.
  int32_t prepare(bool inPlace, const tbx::Text &destinationPath, bool noCreator, bool noType,
                  const char *extension = nullptr, bool mayCopyFirst = true);
  FileSpecRecord *reading() const { return inPlace_ ? rewrite_.reading() : source_; }
  FileSpecRecord *writing() const { return inPlace_ ? rewrite_.writing() : destination_.record; }
  // The status, or the error of finishing; a failed run leaves the source as it was and no file
  // of its own behind.
  int32_t finish(int32_t status);

private:
  FileSpecRecord *source_;
  InPlaceRewrite rewrite_;
  FileSpecOwner destination_;
  bool inPlace_ = false;
  bool destinationKept_ = true;
};

} // namespace varnel
