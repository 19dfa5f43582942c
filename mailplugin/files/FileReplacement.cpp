// replaceFileWhole: mkstemp beside the target, write, rename.
#include "mailplugin/files/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mailplugin/files/HLXFileRef.h"

ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write) {
  std::string newPath = targetPath + ".XXXXXX";
  const int descriptor = ::mkstemp(newPath.data());
  if (descriptor < 0)
    return ucstringFromUTF8String("Could not create a file beside " + targetPath + ": " +
                                  std::strerror(errno));
  ::fchmod(descriptor, mode);
  ::close(descriptor);
  ucstring error = write(HLXFileRef(ucstringFromUTF8String(newPath)));
  if (error.empty() && std::rename(newPath.c_str(), targetPath.c_str()) != 0)
    error = ucstringFromUTF8String("Could not replace " + targetPath + ": " + std::strerror(errno));
  if (!error.empty())
    ::unlink(newPath.c_str());
  return error;
}
