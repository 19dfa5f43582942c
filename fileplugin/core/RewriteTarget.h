// Where a rewrite writes: the file itself, in place through a staged file, or a new destination
// staged the same way that appears only when the run succeeds.
#pragma once

#include "fileplugin/core/FileRewrite.h"

#include <functional>

namespace varnel {

// Where one run writes: the file itself through a staged file, or a separate destination that
// gets the source's type and creator and appears only when the run succeeds.
class RewriteTarget {
public:
  explicit RewriteTarget(FileSpecRecord *source) : source_(source), rewrite_(source) {}
  RewriteTarget(const RewriteTarget &) = delete;
  RewriteTarget &operator=(const RewriteTarget &) = delete;

  // In place: the staged file (see InPlaceRewrite::prepare). Otherwise the destination's staged
  // file, with the source's codes ("-NoCreator" and "-NoFileType" leave them out) and, when an
  // extension is asked for, the destination's own; -48 when the destination exists.
  int32_t prepare(bool inPlace, const tbx::Text &destinationPath, bool noCreator, bool noType,
                  const char *extension = nullptr);
  FileSpecRecord *reading() const { return inPlace_ ? rewrite_.reading() : source_; }
  FileSpecRecord *writing() const { return inPlace_ ? rewrite_.writing() : destination_.writing(); }
  // The status, or the error of finishing; a failed run leaves the source as it was and no file
  // of its own behind.
  int32_t finish(int32_t status);
  // Runs `run` (reading() into writing(): 0 or an error code) and finishes. In place, a run that
  // ran out of room in a small temporary folder on another disk is made once more on a staged
  // file beside the source (InPlaceRewrite::restageForRoom).
  int32_t runAndFinish(const std::function<int32_t()> &run);

private:
  FileSpecRecord *source_;
  InPlaceRewrite rewrite_;
  NewFileRewrite destination_;
  bool inPlace_ = false;
};

} // namespace varnel
