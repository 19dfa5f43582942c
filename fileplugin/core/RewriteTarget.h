// Where a rewrite writes: the file itself, in place through a temporary file, or a new
// destination made for the run and removed again when the run fails.
#pragma once

#include "fileplugin/core/FileRewrite.h"

namespace varnel {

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
                  const char *extension = nullptr);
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
