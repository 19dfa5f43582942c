// Turning a container parameter into file paths: references, temporary copies and path lines.
#include "mailplugin/containers/ContainerParameterFiles.h"

#include "mailplugin/containers/ContainerExport.h"
#include "mailplugin/containers/ContainerStreamFiles.h"
#include "mailplugin/containers/ContainerStreamTypes.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/StrCat.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Turns a container value into entries that name files on disk. The value's file information is
// read first and settles the route: a text value without a path is taken line by line, a reference
// is checked and its path returned, and an embedded file is exported into a private temporary
// folder. Errors travel back as text. An empty value gives no entries and no error.
bool startsWithContainerTag(const ucstring &line) {
  return line.size() >= 10 && stringUpperCase(line.substr(0, 10)) == "CONTAINER:"_uc;
}

} // namespace

ucstring getContainerFile(const tbx::Data &value, ucstringlist *results, bool inlineImage,
                          ucstringlist *temporaryFiles) {
  if (!results)
    return "Results list is NULL."_uc;
  results->clear();
  if (value.IsEmpty())
    return ucstring();
  ucstring path, fileName;
  bool byReference = false;
  ucstring error;
  const ContainerFileInfoResult found =
      readContainerFileInfo(value, nullptr, &path, &fileName, &byReference, true, &error);
  if (found == ContainerFileInfoResult::noPath) {
    if (value.GetNativeType() != tbx::Data::kTypeText)
      return error;
    ucstringlist lines;
    ucstringlistFromTBXText(value.GetAsText(), &lines);
    for (const ucstring &untrimmed : lines) {
      ucstring line = stringTrim(untrimmed);
      if (line.empty())
        continue;
      if (startsWithContainerTag(line)) {
        results->push_back(line);
        continue;
      }
      // A line may read "name=path": only the part after the first "=" is looked up, yet the whole
      // line is kept. For "a.pdf=/tmp/x" the file /tmp/x must exist. A line whose file is missing
      // is dropped without an error of its own.
      size_t equals = line.find('=');
      HLXFileRef file(equals == ucstring::npos ? line : line.substr(equals + 1));
      if (file.fileExists())
        results->push_back(line);
    }
    // One kept line is enough for success; with none, the error from reading the file information
    // is returned.
    if (!stringlistIsBlank(*results))
      error.clear();
    return error;
  }
  if (found == ContainerFileInfoResult::failed)
    return error;

  if (byReference) {
    HLXFileRef file;
    file.parsePath(path);
    file.addItem(fileName);
    if (!file.fileExists())
      return StrCat<ucstring>(u"Could not find By Reference container file '") + fileName + u"': " +
             file.errorString();
    results->push_back(file.pathAsString(pathStylePOSIX, true));
    return ucstring();
  }

  HLXFileRef temporary;
  if (!temporary.setToSystemFolder(systemFolderTemporary))
    return "Could not get temp folder for container file."_uc;
  std::string folderPath = ucstringToUTF8String(temporary.pathAsString(pathStylePOSIX, true));
  // selectPrivateFolder() joins with its own "/", so trailing ones are cut first; a lone "/"
  // stays.
  while (folderPath.size() > 1 && folderPath.back() == '/')
    folderPath.pop_back();
  if (!selectPrivateFolder(&folderPath, "Mailvane Temp"))
    return "Could not create Mailvane Temp folder for container file."_uc;
  HLXFileRef folder(ucstringFromUTF8String(folderPath, false));
  ucstring exportName = fileName.empty() ? "Untitled"_uc : fileName;
  std::string requested;
  const tbx::BinaryData &container = value.GetBinaryData();
  // An inline image asks for the JPEG stream unless a GIFf or PNGf stream is present; otherwise
  // the choice is left to exportContainer().
  if (inlineImage && !containerHasType(container, "GIFf") && !containerHasType(container, "PNGf"))
    requested = "JPEG";
  error = exportContainer(value, folder, &exportName, true, &requested);
  if (!error.empty())
    return error;
  ucstring fullPath = folder.pathAsString(pathStylePOSIX, true);
  HLXFileRef::addEndingPathDelimiter(&fullPath, pathStylePOSIX);
  fullPath += exportName;
  // Reached only after a successful export, so the early returns above add nothing to this list.
  if (temporaryFiles)
    temporaryFiles->push_back(fullPath);
  if (requested.empty() && !fileName.empty() && fileName != "Untitled"_uc)
    results->push_back(StrCat<ucstring>(fileName) + u'=' + fullPath);
  else
    results->push_back(fullPath);
  return ucstring();
}
