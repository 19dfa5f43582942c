// replaceFileWhole over the system's file replacement, with the e-mail plug-in's error texts.
#include "mailplugin/files/FileReplacement.h"

#include <CoreServices/WholeFileWriter.h>

#include "mailplugin/files/HLXFileRef.h"

ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write) {
  TBXReplacementOptions options;
  options.newFileMode = mode;
  TBXFileReplacement replacement;
  std::string error;
  if (replacement.begin(targetPath, error, options) != 0)
    return ucstringFromUTF8String(error);
  if (ucstring failure = write(HLXFileRef(ucstringFromUTF8String(replacement.heldStagedPath())));
      !failure.empty())
    return failure;
  if (replacement.commit(error) != 0)
    return ucstringFromUTF8String(error);
  return ucstring();
}
