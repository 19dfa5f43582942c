// Exporting container values into folders and importing files into container values, over the
// container reader and writer.
#include "mailplugin/filefunctions/ContainerFunctions.h"

#include <string>

#include "mailplugin/containers/ContainerExport.h"
#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/filefunctions/FileFunctionSupport.h"

namespace {

// The stream type as the container writer takes it: the low byte of each unit.
std::string narrowedType(const ucstring &type) {
  std::string narrowed;
  narrowed.reserve(type.size());
  // Units above 0xFF lose their high byte: "T" stays "T", but U+0142 becomes 0x42, which is "B".
  // Only types within one byte per unit come through unchanged.
  for (unichar unit : type)
    narrowed.push_back(static_cast<char>(unit & 0xFF));
  return narrowed;
}

ucstring exportFile(const tbx::Data &container, const HLXVariableArray &parameters,
                    HLXVariable *result) {
  // Emptiness is tested before the path, so an empty container without a path is reported as
  // empty, not as lacking a path.
  if (container.IsEmpty())
    return fileFunctionText("Container is empty.");
  const ucstring path = textParameter(parameters, "Path");
  // Not const, because exportContainer receives its address.
  ucstring saveAs = textParameter(parameters, "SaveAs");
  const std::string requestedType = narrowedType(textParameter(parameters, "ReqType"));
  if (path.empty())
    return fileFunctionText("You must specify the path to export the file to ('Path' parameter).");
  HLXFileRef folder;
  folder.parsePath(path);
  // The folder has to exist already; nothing here creates it.
  if (!folder.dirExists())
    return fileFunctionText("Folder does not exist: ") + fullPath(folder);
  // An error from the writer goes back unchanged, and the result is set only after the export has
  // succeeded.
  const ucstring error = exportContainer(container, folder, &saveAs, false, &requestedType);
  if (!error.empty())
    return error;
  setStringResult(result, fileFunctionText("Exported file to: ") + fullPath(folder));
  return ucstring();
}

// Both checks come before the only call that is given the host result, so a missing path or file
// cannot alter it.
ucstring importFile(const HLXVariableArray &parameters, tbx::Data &result) {
  const ucstring path = textParameter(parameters, "File");
  const bool byReference = booleanParameter(parameters, "ByReference");
  if (path.empty())
    return fileFunctionText("You must specify the file to import ('File' parameter).");
  HLXFileRef file;
  file.parsePath(path);
  if (!file.fileExists())
    return fileFunctionText("File does not exist.");
  return importContainer(result, file, byReference);
}

} // namespace

ucstring File_ExportImp(const tbx::Data &container, const HLXVariableArray &parameters,
                        HLXVariable *result) {
  // The lambda refers to the arguments instead of copying them, so it has to run before this call
  // returns. The result is passed alongside it for the trace.
  return tracedImplementation(__LINE__, "File_ExportImp", result,
                              [&] { return exportFile(container, parameters, result); });
}

ucstring File_ImportImp(const HLXVariableArray &parameters, tbx::Data &result) {
  // The container goes straight into the host result, so only an error is traced.
  return tracedImplementation(__LINE__, "File_ImportImp", nullptr,
                              [&] { return importFile(parameters, result); });
}
