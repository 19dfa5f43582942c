// Parameters as file entries, with the session owning every temporary copy.
#include "mailplugin/functions/ParameterFiles.h"

#include "mailplugin/containers/ContainerParameterFiles.h"

ucstring addParameterFiles(FamilyCall &call, uint64_t position, bool imageCheck,
                           const char *listName) {
  // A parameter the caller left out reads as an empty value: no entries and no error.
  const tbx::DataUniquePtr absent;
  const tbx::Data &value =
      position < call.hostParameters.Size() ? call.hostParameters.At(position) : *absent;
  ucstringlist entries;
  ucstring error = getContainerFile(value, &entries, imageCheck,
                                    call.session != nullptr ? &call.session->tempFiles : nullptr);
  if (!error.empty())
    return error;
  return call.parameters.addListVariable(ucstringFromUTF8CStr(listName), entries, false);
}
