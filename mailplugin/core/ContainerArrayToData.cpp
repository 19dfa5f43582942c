// Tabrix containers built from container description arrays: a file reference, one file's bytes,
// or typed streams.
#include "mailplugin/core/ContainerArrayToData.h"

#include "host/sdk/TbWrapper.h"

ucstring sqlContainerArrayToData(const HLXVariableArray &, tbx::Data &) {
  return ucstringFromUTF8CStr("Invalid container array format.", false);
}
