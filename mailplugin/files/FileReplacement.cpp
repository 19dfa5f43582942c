// Files replaced whole through the system's file replacement, with the e-mail plug-in's texts.
#include "mailplugin/files/FileReplacement.h"

#include <CoreServices/FileNameText.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/WholeFileWriter.h>

#include <cstdlib>
#include <memory>

#include "mailplugin/files/HLXFileRef.h"

// Runs in a fixed order: begin stages the new file, write fills it, commit puts it in place. Any
// failure returns before commit has succeeded, and its text becomes the answer.
ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write) {
  TBXReplacementOptions options;
  options.newFileMode = mode;
  TBXFileReplacement replacement;
  std::string error;
  if (replacement.begin(targetPath, error, options) != 0)
    return ucstringFromUTF8String(error);
  // Kept because it serves twice: as the path the writer fills, and as the text to exchange for
  // targetPath in the writer's error.
  const std::string stagedPath = replacement.heldStagedPath();
  // The writer reached the staged file through the held staging folder, by a path no user gave:
  // its text names the file replaced.
  if (ucstring failure = write(HLXFileRef(ucstringFromUTF8String(stagedPath))); !failure.empty())
    return ucstringFromUTF8String(
        TBXNamedAsShown(ucstringToUTF8String(failure), {{stagedPath, targetPath}}), true);
  if (replacement.commit(error) != 0)
    return ucstringFromUTF8String(error);
  return ucstring();
}

ucstring replaceFileWithBytes(const std::string &targetPath, mode_t mode, const void *bytes,
                              std::size_t length) {
  TBXReplacementOptions options;
  options.newFileMode = mode;
  std::string error;
  // The lambda refers to the caller's bytes without copying them, so they must stay unchanged
  // until this call returns.
  if (TBXWriteWholeFile(
          targetPath, [&](int descriptor) { return TBXWriteAllBytes(descriptor, bytes, length); },
          error, {}, options) != 0)
    return ucstringFromUTF8String(error);
  return ucstring();
}

std::string replacedFilePath(const HLXFileRef &target) {
  const std::string path =
      TBXFileSystemPathOfText(ucstringToUTF8String(target.pathAsString(pathStylePOSIX, true)));
  // With a null buffer realpath allocates the answer itself, and the caller must release it with
  // free, which the unique_ptr does on every way out.
  const std::unique_ptr<char, decltype(&std::free)> linked(realpath(path.c_str(), nullptr),
                                                           &std::free);
  // realpath fails for a file that does not exist yet; the path as given is then the one to
  // create.
  return linked ? std::string(linked.get()) : path;
}
