// RewriteTarget: an in-place rewrite, or a new destination with the source's type and creator.
#include "fileplugin/core/RewriteTarget.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/SystemServices.h"

#include <climits>
#include <memory>
#include <string>

namespace varnel {

namespace {

// The POSIX path of an item still to be made, from the path parameter: -48 when an item is there.
int32_t pathOfNewItem(const tbx::Text &pathText, std::string *path) {
  FileSpecOwner record;
  const int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, pathText,
                                              kMakePosixPathWhenFound, false, &record.record);
  if (status == 0)
    return kDuplicateFileError;
  if (status != kFileNotFoundError || record.record == nullptr || !record.record->parentOnly)
    return status;
  UInt8 folder[PATH_MAX];
  if (OSStatus error = FSRefMakePath(&record.record->parentRef, folder, sizeof folder);
      error != noErr)
    return error;
  const std::unique_ptr<char[]> leaf(cfStringToNewUtf8(record.record->leafName));
  if (!leaf || leaf[0] == '\0')
    return kParameterError;
  *path = reinterpret_cast<const char *>(folder);
  if (path->back() != '/')
    *path += '/';
  *path += leaf.get();
  return 0;
}

} // namespace

int32_t RewriteTarget::prepare(bool inPlace, const tbx::Text &destinationPath, bool noCreator,
                               bool noType, const char *extension) {
  inPlace_ = inPlace;
  if (inPlace)
    return rewrite_.prepare(extension);
  std::string path;
  if (int32_t status = pathOfNewItem(destinationPath, &path); status != 0)
    return status;
  uint32_t creator = 0, type = 0;
  getFileTypeCreator(source_, &creator, &type);
  // A writer that needs an extension picks its format by the destination's name, as it would
  // when it wrote there.
  std::string ownExtension;
  const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot != std::string::npos && dot > slash + 1)
    ownExtension = path.substr(dot + 1);
  return destination_.prepare(path, noCreator ? 0 : creator, noType ? 0 : type,
                              extension != nullptr ? ownExtension.c_str() : nullptr);
}

int32_t RewriteTarget::finish(int32_t status) {
  return inPlace_ ? rewrite_.finish(status) : destination_.finish(status);
}

int32_t RewriteTarget::runAndFinish(const std::function<int32_t()> &run) {
  int32_t status = run();
  if (status != 0 && inPlace_) {
    const int32_t restaged = rewrite_.restageForRoom(status);
    status = restaged == 0 ? run() : restaged;
  }
  return finish(status);
}

} // namespace varnel
