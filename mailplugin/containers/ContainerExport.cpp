// Reading the file reference of container values and exporting what they hold into files.
#include "mailplugin/containers/ContainerExport.h"

#include <cerrno>

#include "mailplugin/containers/ContainerStreamFiles.h"
#include "mailplugin/containers/ContainerStreamTypes.h"
#include "mailplugin/containers/ContainerTrace.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/text/StrCat.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Finds out which file a container value refers to and writes what the value holds into a folder.
// readContainerFileInfo clears the outputs, lets containerFileInfo choose between reference text
// and embedded data, and turns the outcome into a result with a matching error text.
// exportContainer builds on it: exportContainerData reads the reference first, then saves text,
// copies the referenced file or writes one embedded stream. Errors travel as texts, empty on
// success, and are traced in the public functions. The table below is in order of preference, so
// moving an entry changes which line wins.
const char *const referencePrefixes[] = {"IMAGEMAC", "IMAGEWIN", "MOVIEMAC", "MOVIEWIN", "FILEMAC",
                                         "FILEWIN",  "IMAGE",    "MOVIE",    "FILE"};

// The whole text before the first colon must equal the prefix, ignoring case and outer spaces: "
// ImageMac :/D/a.jpg" matches "IMAGEMAC" but not "IMAGE".
bool lineHasPrefix(const ucstring &line, const char *prefix) {
  size_t colon = line.find(':');
  if (colon == ucstring::npos)
    return false;
  return stringUpperCase(stringTrim(line.substr(0, colon))) == ucstringFromUTF8CStr(prefix);
}

// A looser test than lineHasPrefix: four letters are enough and no colon is needed. "Filed today"
// passes here, but textFileInfo then finds no prefix in it and the value still counts as naming no
// file.
bool isReferenceLine(const ucstring &line) {
  if (line.size() < 4)
    return false;
  ucstring start = stringUpperCase(line.substr(0, 4));
  return start == "FILE"_uc || start == "IMAG"_uc || start == "MOVI"_uc;
}

ucstring safeFileName(const ucstring &name) {
  return safeContainerFileName(name, SlashInFileName::itemEscape);
}

ucstring fullPathOf(const HLXFileRef &file) {
  return file.pathAsString(pathStylePOSIX, true);
}

// Writes the stream into a new file in the folder under the name (an unused variant of it with
// uniqueName set, given back through `name`); an existing file is never opened or replaced, and
// a file whose writing fails is removed while its name still leads to it.
ucstring exportStream(const tbx::BinaryData &container, const std::string &type,
                      const HLXFileRef &folder, ucstring *name, bool uniqueName) {
  ucstring stored;
  // With uniqueName each attempt searches for a free name again, so a name taken since the last
  // attempt is not offered twice. Without it only the given name is offered, and later attempts
  // answer an empty name.
  const auto candidate = [&](unsigned attempt) -> ucstring {
    if (attempt > 0 && !uniqueName)
      return ucstring();
    // `stored` keeps the name as the caller knows it, while the candidate handed to createNewFile
    // is its POSIX form.
    stored = uniqueName ? folder.findUniqueFileName(*name, 0) : *name;
    HLXFileRef file = folder;
    file.addItem(stored);
    return file.getLastItem(pathStylePOSIX);
  };
  std::string path;
  HeldNewFile exported;
  // The error text depends on errno as createNewFile left it, so no other call may come between
  // the two.
  if (!createNewFile(ucstringToUTF8String(fullPathOf(folder)), candidate, 0666, &exported, &path,
                     nullptr))
    return StrCat<ucstring>(errno == EEXIST
                                ? u"A File with the specified File Name already exists in the "
                                  u"Folder: "
                                : u"Could not create the Exported File in the Folder: ") +
           ucstringFromUTF8String(path, false);
  *name = stored;
  const ContainerStreamType *known = containerStreamType(type);
  // `type` must hold four characters, since they are read by position.
  tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
  return writeStreamToNewFile(container, container.GetIndex(*code), known ? known->dataOffset : 0,
                              exported);
}

} // namespace

namespace {

ucstring noPathText() {
  return "No Path Found."_uc;
}

// The reference line of the text read into the outputs; false when no line names a file.
bool textFileInfo(const tbx::Text &value, ucstring *protocol, ucstring *path, ucstring *fileName) {
  // Outputs are written only when a line was chosen, and each of them may be null.
  ucstringlist lines;
  ucstringlistFromTBXText(value, &lines);
  ucstring chosen;
  // Prefixes are the outer loop, so preference beats line order: with "file:/a.jpg" first and
  // "imagemac:/b.jpg" second, the second line is chosen. Among lines with the same prefix the
  // first wins.
  for (const char *prefix : referencePrefixes) {
    for (const ucstring &line : lines)
      if (lineHasPrefix(line, prefix)) {
        chosen = stringTrim(line);
        break;
      }
    if (!chosen.empty())
      break;
  }
  if (chosen.empty())
    return false;
  // Backslashes are escaped before parsing, so they reach parsePath as part of a name:
  // "file:/a\b.txt" becomes "file:/a%5Cb.txt".
  ucstring escaped;
  for (unichar unit : chosen) {
    if (unit == '\\')
      escaped += "%5C"_uc;
    else
      escaped += unit;
  }
  HLXFileRef reference;
  reference.parsePath(escaped);
  if (protocol)
    *protocol = reference.protocol();
  // The path leaves out the last item, which goes to `fileName`; callers join the two again with
  // addItem.
  if (path)
    *path = reference.pathAsString(pathStylePOSIX, false);
  if (fileName)
    *fileName = reference.getLastItem(pathStylePOSIX);
  return true;
}

ContainerFileInfoResult containerFileInfo(const tbx::Data &value, ucstring *protocol,
                                          ucstring *path, ucstring *fileName, bool *byReference,
                                          bool quiet, ucstring *error) {
  using Result = ContainerFileInfoResult;
  // Clearing first means no outcome leaves a caller with values from an earlier call.
  for (ucstring *field : {protocol, path, fileName})
    if (field)
      field->clear();
  if (byReference)
    *byReference = false;
  int32_t nativeType = value.GetNativeType();
  if (nativeType == tbx::Data::kTypeText) {
    // A text counts as a reference only if all its reference lines name the same file. Lines for
    // a.jpg under two prefixes pass; one for a.jpg and one for b.jpg give noPath, as there is no
    // single file to report.
    ucstringlist lines;
    ucstringlistFromTBXText(value.GetAsText(), &lines);
    if (lines.empty())
      return Result::noPath;
    ucstring first;
    bool seen = false;
    for (const ucstring &untrimmed : lines) {
      ucstring line = stringTrim(untrimmed);
      if (line.empty() || !isReferenceLine(line))
        continue;
      HLXFileRef reference(line);
      ucstring name = reference.getLastItem(pathStyleStored);
      // A separate flag is needed because the first name may itself be empty.
      if (!seen) {
        first = name;
        seen = true;
      } else if (name != first) {
        return Result::noPath;
      }
    }
    if (!textFileInfo(value.GetAsText(), protocol, path, fileName))
      return Result::noPath;
    if (byReference)
      *byReference = true;
    return Result::found;
  }
  if (nativeType == tbx::Data::kTypeContainer) {
    const tbx::BinaryData &container = value.GetBinaryData();
    // Streams mean embedded data, so byReference stays false even though the FNAM stream may give
    // a path.
    if (container.GetCount() > 0) {
      *error = getContainerFileInfo_BinaryData(container, protocol, path, fileName, quiet);
      return error->empty() ? Result::found : Result::failed;
    }
    // A container without streams may still carry reference text; it is then treated like a text
    // value.
    const tbx::Text &asText = value.GetAsText();
    if (asText.GetSize() > 0) {
      if (!textFileInfo(asText, protocol, path, fileName))
        return Result::noPath;
      if (byReference)
        *byReference = true;
      return Result::found;
    }
    // Quiet callers get `found` with all fields empty, so they must be ready for an empty file
    // name.
    if (quiet)
      return Result::found;
    *error = "Container is empty."_uc;
    return Result::failed;
  }
  return Result::noPath;
}

// Lets the trace tell an output the caller did not ask for from one that came out empty.
ucstring givenOrNull(const ucstring *field) {
  return field ? *field : ucstringFromUTF8CStr("NULL");
}

ucstring exportContainerData(const tbx::Data &value, const HLXFileRef &folder, ucstring *fileName,
                             bool uniqueName, const std::string *requestedType) {
  if (value.IsEmpty())
    return "Container is Empty."_uc;
  HLXFileRef target = folder;
  if (!target.dirExists())
    return "Output Folder does not exist."_uc;
  ucstring containerPath, containerName;
  bool byReference = false;
  ucstring error;
  const ContainerFileInfoResult found = readContainerFileInfo(
      value, nullptr, &containerPath, &containerName, &byReference, true, &error);
  // A name given by the caller takes precedence over the one in the container.
  bool callerNamed = fileName && !fileName->empty();

  if (found == ContainerFileInfoResult::noPath) {
    const tbx::Text &asText = value.GetAsText();
    // `error` already holds the "No Path Found." text that readContainerFileInfo set for this
    // outcome.
    if (asText.GetSize() == 0)
      return error;
    ucstringlist lines;
    ucstringlistFromTBXText(asText, &lines);
    // Text that names no file is saved as a text file: "notes" becomes "notes.txt", while
    // "notes.csv" keeps its extension.
    ucstring name = safeFileName(callerNamed ? *fileName : ucstring());
    if (HLXFileRef::extractFileExtension(name).empty())
      name += ".txt"_uc;
    if (uniqueName) {
      name = target.findUniqueFileName(name, 0);
      if (fileName)
        *fileName = name;
    }
    target.addItem(name);
    // Checked first so that a taken name gets its own message instead of the general one for a
    // failed creation.
    if (target.fileExists())
      return StrCat<ucstring>(
                 u"A File with the specified File Name already exists in the Folder: ") +
             fullPathOf(target);
    // A failed write removes only the file this call made, and only while its name leads to it.
    return stringlistSaveToNewFile(
        lines, target, lineEndingCR, charSetUTF8, false,
        StrCat<ucstring>(u"Could not create the Exported File in the Folder: ") +
            fullPathOf(target));
  }
  if (found == ContainerFileInfoResult::failed)
    return StrCat<ucstring>(u"There was an error getting the file info from the container: ") +
           error;

  ucstring name = safeFileName(callerNamed ? *fileName : containerName);
  if (byReference) {
    HLXFileRefEx source;
    source.parsePath(containerPath);
    source.addItem(containerName);
    // The reference may point to a file that has since been moved or deleted.
    if (!source.fileExists())
      return "The Referenced File in the Container does not exist."_uc;
    if (uniqueName) {
      name = target.findUniqueFileName(name, 0);
      if (fileName)
        *fileName = name;
    }
    HLXFileRef destination = target;
    destination.addItem(name);
    // Exporting a file onto itself, such as /D/a.jpg into /D as "a.jpg", succeeds without copying.
    if (source.pathAsString(pathStyleStored, true) ==
        destination.pathAsString(pathStyleStored, true))
      return ucstring();
    if (!source.copyFile(target, nullptr, &name))
      return StrCat<ucstring>(u"Could not copy By Reference File to '") + fullPathOf(destination) +
             u"': " + source.errorString();
    return ucstring();
  }

  const tbx::BinaryData &container = value.GetBinaryData();
  std::string requested = requestedType ? *requestedType : std::string();
  // An empty request leaves the choice of stream to containerExportType; an empty answer means no
  // stream can be exported and `error` says why.
  std::string type = containerExportType(container, requested, envIsTb_13_0_Plus(), &error);
  if (type.empty())
    return error;
  // The extension must be settled before exportStream looks for a free name, or the name tested
  // would not be the name created.
  containerAddExportExtension(type, &name);
  error = exportStream(container, type, target, &name, uniqueName);
  // The caller's name changes only once the stream is written, so a failed export leaves it as
  // given.
  if (error.empty() && uniqueName && fileName)
    *fileName = name;
  return error;
}

} // namespace

ucstring getContainerFileInfo_Text(const tbx::Text &value, ucstring *protocol, ucstring *path,
                                   ucstring *fileName) {
  return textFileInfo(value, protocol, path, fileName) ? ucstring() : noPathText();
}

// `error` must not be null. It is empty exactly when the result is `found`, so callers may test
// either one.
ContainerFileInfoResult readContainerFileInfo(const tbx::Data &value, ucstring *protocol,
                                              ucstring *path, ucstring *fileName, bool *byReference,
                                              bool quiet, ucstring *error) {
  ContainerTrace trace(__FILE__, __LINE__, "getContainerFileInfo");
  error->clear();
  const ContainerFileInfoResult result =
      containerFileInfo(value, protocol, path, fileName, byReference, quiet, error);
  if (result == ContainerFileInfoResult::noPath)
    *error = noPathText();
  // The result text is built only while tracing is active.
  if (trace.active()) {
    if (result == ContainerFileInfoResult::found)
      trace.line(__LINE__, StrCat<ucstring>(u"Result: ") + givenOrNull(protocol) + u"; " +
                               givenOrNull(path) + u"; " + givenOrNull(fileName));
    else
      trace.line(__LINE__, StrCat<ucstring>(u"Result: ") + *error);
  }
  return result;
}

// For callers that need only the text; those that must tell "no file named" from a failure use
// readContainerFileInfo.
ucstring getContainerFileInfo(const tbx::Data &value, ucstring *protocol, ucstring *path,
                              ucstring *fileName, bool *byReference, bool quiet) {
  ucstring error;
  readContainerFileInfo(value, protocol, path, fileName, byReference, quiet, &error);
  return error;
}

// Adds tracing of failures around exportContainerData, whose many return points then need none of
// their own.
ucstring exportContainer(const tbx::Data &value, const HLXFileRef &folder, ucstring *fileName,
                         bool uniqueName, const std::string *requestedType) {
  ContainerTrace trace(__FILE__, __LINE__, "exportContainer");
  ucstring error = exportContainerData(value, folder, fileName, uniqueName, requestedType);
  if (!error.empty())
    trace.line(__LINE__, error);
  return error;
}
