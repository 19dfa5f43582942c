// Creating empty files with their type and creator, and folders with the folders missing above
// them.
#include "fileplugin/operations/items/CreateItems.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/VolumePaths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Creates empty files and folders from HFS paths, where a colon separates the names. Folder
// creation is recursive: if the parent is missing, the function calls itself for the path up to
// the last colon and then creates the last name inside the folder it gets back. File creation can
// use the same route to prepare its parent folder first. Folders made on the way stay in place
// when a later one fails.
constexpr uint32_t kMaximumNameUnits = 2000;

std::vector<UniChar> unitsOfText(const tbx::Text &text, uint32_t position, uint32_t count) {
  // At most 2000 units are copied, which bounds the buffer however long the name is; an empty
  // range skips the copy.
  std::vector<UniChar> units(std::min(count, kMaximumNameUnits));
  if (!units.empty())
    text.GetUnicode(units.data(), position, static_cast<uint32_t>(units.size()));
  return units;
}

int32_t createFile(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 2)
    return kParameterError;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  const bool step = id == kCreateFileStepId;
  // The step never creates parent folders. If the parent already exists, createFolders answers
  // with kDuplicateFileError, which is harmless here because its status is not used.
  if (!step && hasSwitch(switches, "-CreateFolders")) {
    tbx::TextUniquePtr parent;
    getParentFolderPath(*path, *parent);
    // A failure here shows up as the creation's own -120.
    if (parent->GetSize() > 0)
      createFolders(*parent);
  }
  // The step always creates the file without type and creator; the function does so only on
  // request.
  const bool noCreator = step || hasSwitch(switches, "-NoCreator");
  const bool noType = step || hasSwitch(switches, "-NoFileType");
  return createEmptyFile(noCreator, noType, *path, gDefaultCreator, gDefaultType, nullptr, 0);
}

} // namespace

int32_t createFileImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  setStatusInLocaleOfFirst(createFile(id, parameters), parameters, result);
  return 0;
}

int32_t createFolderImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  uint32_t cursor = 1;
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  const int32_t status = createFolders(*path);
  // The error result of an earlier call is handed on unchanged.
  if (status == kErrorResultAsPathError)
    setResultTextInLocaleOfFirst(*path, parameters, result);
  else
    setStatusInLocaleOfFirst(status, parameters, result);
  return 0;
}

// Returns 0 only if the folder itself was newly made; an existing item gives kDuplicateFileError.
// The out pointer may be null when the caller does not need the record, and is cleared first so
// that no error leaves an old value in it.
int32_t createFolderPath(const tbx::Text &path, FileSpecRecord **newFolderOut) {
  if (newFolderOut != nullptr)
    *newFolderOut = nullptr;
  tbx::TextUniquePtr text;
  text->SetText(path);
  if (int32_t status = stripContainerPrefixes(kOneLinePrefixes, *text); status != 0)
    return status;
  // Without this, "Disk:a:b:" would be split after its last colon and leave an empty name. With it
  // the parent is "Disk:a" and the name "b".
  removeTrailingColon(*text);
  FileSpecOwner record;
  int32_t status = makeFileSpecFromPath(kOneLinePrefixes, *text, 0, false, &record.record);
  if (status == 0)
    return kDuplicateFileError;
  FSRef parentRef{};
  std::vector<UniChar> name;
  // Only the last name is missing: the record already holds a reference to the existing parent, so
  // no recursion is needed.
  if (status == kFileNotFoundError && record.record != nullptr && record.record->parentOnly) {
    parentRef = record.record->parentRef;
    HFSUniStr255 hfsName{};
    if (OSErr error = FSGetHFSUniStrFromString(record.record->leafName, &hfsName); error != noErr)
      return error;
    name.assign(hfsName.unicode, hfsName.unicode + hfsName.length);
  } else if (status == kDirectoryNotFoundError) {
    // More than the last name is missing. For "Disk:a:b:c" with only the disk present, the calls
    // go down to "Disk:a", whose parent exists, and then create a, b and c on the way back.
    const uint32_t colon = findLastColon(*text);
    // A path with no colon, or only a leading one, has no parent to create, which ends the
    // recursion.
    if (colon == 0xFFFFFFFF || colon < 1)
      return kDirectoryNotFoundError;
    tbx::TextUniquePtr parentPath;
    parentPath->SetText(*text, 0, colon);
    FileSpecOwner parent;
    if (status = createFolderPath(*parentPath, &parent.record); status != 0)
      return status;
    parentRef = parent.record->itemRef;
    // In "Disk:a:b:c" the last colon is at 8 and the size is 10, so the name starts at 9 and is
    // one unit long.
    name = unitsOfText(*text, colon + 1, text->GetSize() - colon - 1);
  } else {
    return status;
  }
  FSRef newRef{};
  if (OSErr error = FSCreateDirectoryUnicode(&parentRef, name.size(), name.data(), kFSCatInfoNone,
                                             nullptr, &newRef, nullptr, nullptr);
      error != noErr)
    return error;
  return handOutRecordOfRef(newRef, newFolderOut, 0);
}

int32_t createFolders(const tbx::Text &path) {
  return createFolderPath(path, nullptr);
}

// The parent is appended with its final colon. If none is found parentOut stays as it was, so the
// caller passes an empty text and tests its size.
void getParentFolderPath(const tbx::Text &path, tbx::Text &parentOut) {
  tbx::TextUniquePtr text;
  text->SetText(path);
  if (stripContainerPrefixes(kOneLinePrefixes, *text) != 0)
    return;
  const uint32_t size = text->GetSize();
  if (size == 0 || getUniCharAt(*text, size - 1) == ':')
    return;
  // The last unit was checked above, so the search starts one before it and ends after position 0.
  // In "Disk:a:b.txt" it stops at 6 and copies seven units, "Disk:a:".
  for (uint32_t position = size - 1; position-- > 0;) {
    if (getUniCharAt(*text, position) == ':') {
      parentOut.AppendText(*text, 0, position + 1);
      return;
    }
  }
}

} // namespace varnel
