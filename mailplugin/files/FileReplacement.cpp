// Files replaced whole through the system's file replacement, with the e-mail plug-in's texts.
#include "mailplugin/files/FileReplacement.h"

#include <CoreServices/FileNameText.h>
#include <CoreServices/WholeFileWriter.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "mailplugin/files/HLXFileRef.h"

namespace {

// The text with each mention of the staged file, which the writer reached through the held
// staging folder ("/proc/self/fd/N/name", a path no user gave), made the file it replaces.
ucstring namingTheTarget(ucstring text, const std::string &stagedPath,
                         const std::string &targetPath) {
  const ucstring staged = ucstringFromUTF8String(stagedPath, true);
  const ucstring target = ucstringFromUTF8String(targetPath, true);
  for (std::size_t at = text.find(staged); !staged.empty() && at != ucstring::npos;
       at = text.find(staged, at + target.size()))
    text.replace(at, staged.size(), target);
  return text;
}

} // namespace

ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write) {
  TBXReplacementOptions options;
  options.newFileMode = mode;
  TBXFileReplacement replacement;
  std::string error;
  if (replacement.begin(targetPath, error, options) != 0)
    return ucstringFromUTF8String(error);
  const std::string stagedPath = replacement.heldStagedPath();
  if (ucstring failure = write(HLXFileRef(ucstringFromUTF8String(stagedPath))); !failure.empty())
    return namingTheTarget(std::move(failure), stagedPath, targetPath);
  if (replacement.commit(error) != 0)
    return ucstringFromUTF8String(error);
  return ucstring();
}

ucstring replaceFileWithBytes(const std::string &targetPath, mode_t mode, const void *bytes,
                              std::size_t length) {
  TBXReplacementOptions options;
  options.newFileMode = mode;
  std::string error;
  if (TBXWriteWholeFile(
          targetPath, [&](int descriptor) { return TBXWriteAllBytes(descriptor, bytes, length); },
          error, {}, options) != 0)
    return ucstringFromUTF8String(error);
  return ucstring();
}

std::string replacedFilePath(const HLXFileRef &target) {
  const std::string path =
      TBXFileSystemPathOfText(ucstringToUTF8String(target.pathAsString(pathStylePOSIX, true)));
  const std::unique_ptr<char, decltype(&std::free)> linked(realpath(path.c_str(), nullptr),
                                                           &std::free);
  return linked ? std::string(linked.get()) : path;
}
