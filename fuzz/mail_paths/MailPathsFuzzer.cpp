// The e-mail plug-in's file references: host, POSIX, colon, Windows and UNC path texts parsed into
// items, rendered in every style, and the stored form parsed back into the same items.
#include "mailplugin/files/HLXFileRef.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const ucstring path = ucstringFromUTF8String(std::string(input.takeUntil('\n')));
  const ucstring relative = ucstringFromUTF8String(std::string(input.rest()));

  HLXFileRef reference;
  if (!reference.parsePath(path))
    return 0;
  for (HLXFileRefPathStyle style : {pathStyleStored, pathStylePOSIX, pathStyleHost}) {
    reference.pathAsString(style, true);
    reference.pathAsString(style, false);
    reference.getLastItem(style);
  }
  HLXFileRef::extractFileExtension(HLXFileRef::extractFileName(path));

  const ucstring stored = reference.pathAsString(pathStyleStored, true);
  HLXFileRef reread;
  if (!reread.parsePath(stored) || reread.pathList() != reference.pathList()) {
    std::fprintf(stderr, "mail paths: \"%s\" is stored as \"%s\", which reads back otherwise\n",
                 ucstringToUTF8String(path).c_str(), ucstringToUTF8String(stored).c_str());
    std::abort();
  }

  HLXFileRef child = reference;
  child.append(relative);
  child.addItem(relative);
  child.removeLastItem();
  child.removeLastItem();
  return 0;
}
