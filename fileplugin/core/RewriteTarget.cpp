// RewriteTarget: an in-place rewrite, or a destination created with the source's type and
// creator.
#include "fileplugin/core/RewriteTarget.h"

#include "fileplugin/core/EmptyFile.h"
#include "fileplugin/core/FileAccess.h"

#include <unistd.h>

#include <string>

namespace varnel {

RewriteTarget::~RewriteTarget() {
  if (destinationKept_ || destination_.record == nullptr)
    return;
  resolveSpecPath(destination_.record);
  const std::string path = posixPathOf(destination_.record);
  if (!path.empty())
    unlink(path.c_str());
}

int32_t RewriteTarget::prepare(bool inPlace, const tbx::Text &destinationPath, bool noCreator,
                               bool noType, const char *extension) {
  inPlace_ = inPlace;
  if (inPlace)
    return rewrite_.prepare(extension);
  uint32_t creator = 0, type = 0;
  getFileTypeCreator(source_, &creator, &type);
  const int32_t status = createEmptyFile(noCreator, noType, destinationPath, creator, type,
                                         &destination_.record, kMakePosixPathWhenFound);
  destinationKept_ = status != 0;
  return status;
}

int32_t RewriteTarget::finish(int32_t status) {
  if (inPlace_)
    return rewrite_.finish(status);
  destinationKept_ = status == 0;
  return status;
}

} // namespace varnel
