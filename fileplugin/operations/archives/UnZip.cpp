// VnFile_UnZip and the step "UnZip": the archive's listing (its entry names as zipinfo gives them,
// read from its central directory) decides whether its items go straight into the destination or
// into a folder named after the archive, and which items must not exist there yet; unzip then
// expands it. An archive made on macOS (with "__MACOSX/" entries) is
// expanded without them, and their AppleDouble files are given to the items they describe.
#include "fileplugin/operations/archives/ZipArchives.h"

#include "fileplugin/core/CStrings.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/operations/archives/AppleDoubleMerge.h"
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ExtractedItems.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipEntryNames.h"
#include "fileplugin/operations/items/CreateItems.h"

#include <CoreServices/CoreServices.h>

#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

constexpr int32_t kNotAFolderError = -1407; // errFSNotAFolder
constexpr std::size_t kStepSwitchesLimit = 2000;
constexpr const char *kMacOSXFolder = "__MACOSX";

enum class ItemKind { Missing, File, Folder };

// The kind of the item of that name in the destination; false with the path maker's error.
int32_t itemInDestination(const tbx::Text &destination, const std::u16string &name,
                          ItemKind *kind) {
  tbx::TextUniquePtr path;
  path->SetText(destination);
  appendEntryNameToFolderPath(name, *path);
  FileSpecOwner item;
  const int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0, false, &item.record);
  if (status == kFileNotFoundError) {
    *kind = ItemKind::Missing;
    return 0;
  }
  if (status != 0)
    return status;
  *kind = specIsFolder(item.record) ? ItemKind::Folder : ItemKind::File;
  return 0;
}

// A top-level file must not be a folder there, nor a file unless items are replaced.
int32_t checkTopLevelFile(const tbx::Text &destination, const std::u16string &name,
                          bool overwrite) {
  ItemKind kind = ItemKind::Missing;
  if (int32_t status = itemInDestination(destination, name, &kind); status != 0)
    return status;
  if (kind == ItemKind::Folder || (kind == ItemKind::File && !overwrite))
    return kDuplicateFileError;
  return 0;
}

// A top-level folder must not exist there unless items are replaced.
int32_t checkTopLevelFolder(const tbx::Text &destination, const std::u16string &name,
                            bool overwrite) {
  ItemKind kind = ItemKind::Missing;
  if (int32_t status = itemInDestination(destination, name, &kind); status != 0)
    return status;
  return kind != ItemKind::Missing && !overwrite ? kDuplicateFileError : 0;
}

int32_t checkExistingItems(const ArchiveTopLevel &top, const tbx::Text &destination,
                           bool dontCreateArchiveFolder, bool overwrite) {
  if (dontCreateArchiveFolder) {
    if (top.files > 0)
      if (int32_t status = checkTopLevelFile(destination, top.firstFile, overwrite); status != 0)
        return status;
    if (top.folders > 0)
      return checkTopLevelFolder(destination, top.firstFolder, overwrite);
    return 0;
  }
  if (top.files == 1)
    return checkTopLevelFile(destination, top.firstFile, overwrite);
  if (top.folders == 1)
    return checkTopLevelFolder(destination, top.firstFolder, overwrite);
  return 0;
}

// The folder named after the archive in the destination, created when missing; -48 when it
// exists and items are not replaced.
int32_t prepareArchiveFolder(const tbx::Text &archivePath, const tbx::Text &destination,
                             bool overwrite, tbx::Text &folderPath) {
  tbx::TextUniquePtr name;
  archiveFolderName(archivePath, *name);
  folderPath.SetText(destination);
  appendNameToFolderPath(*name, folderPath);
  FileSpecOwner folder;
  const int32_t status =
      makeFileSpecFromPath(kSeveralLinePrefixes, folderPath, 0, false, &folder.record);
  if (status == 0)
    return overwrite ? 0 : kDuplicateFileError;
  if (status != kFileNotFoundError)
    return status;
  return createFolderPath(folderPath, nullptr);
}

// unzip -o without the "__MACOSX" entries, then those entries expanded into a private folder
// and merged into the items they describe.
int32_t expandMacArchive(uint32_t timeoutTicks, const PrivateWorkFolder &work,
                         const std::string &target, int32_t *exitStatus) {
  const uint32_t start = TickCount();
  tbx::TextUniquePtr output;
  const std::string excluded = std::string(kMacOSXFolder) + "/*";
  if (int32_t status = runArchiveTool(
          timeoutTicks, {"unzip", "-q", "-o", kArchiveLinkName, "-x", excluded, "-d", target},
          work.path(), *output, exitStatus);
      status != 0)
    return status;
  if (*exitStatus != 0 && *exitStatus != 1)
    return 0;
  const uint32_t elapsed = TickCount() - start;
  const std::string appleDoubleFolder = work.path() + "/appledouble";
  int32_t ignoredExit = 0;
  if (int32_t status =
          runArchiveTool(elapsed >= timeoutTicks ? 0 : timeoutTicks - elapsed,
                         {"unzip", "-q", "-o", kArchiveLinkName, excluded, "-d", appleDoubleFolder},
                         work.path(), *output, &ignoredExit);
      status != 0)
    return status;
  mergeAppleDoubleFiles(appleDoubleFolder + "/" + kMacOSXFolder, target);
  return 0;
}

int32_t unzipArchive(const char *switches, const FileSpecRecord *archive,
                     const tbx::Text &archivePath, const tbx::Text &destination) {
  // A limit out of range is refused before anything is created.
  uint32_t timeoutTicks = 0;
  if (int32_t status = timeLimitFromSwitches(switches, &timeoutTicks); status != 0)
    return status;
  std::string archivePosix;
  if (int32_t status = posixPathOfRecord(archive, &archivePosix); status != 0)
    return status;
  // The entries as zipinfo would list them, read from the archive's directory in process.
  ArchiveTopLevel top;
  if (int32_t status =
          listArchiveEntryNames(archivePosix, localeCharactersAreUtf8(),
                                [&top](std::u16string_view name) { addListingLine(top, name); });
      status != 0)
    return status;
  const bool dontCreateArchiveFolder = hasSwitch(switches, "-DontCreateArchiveFolder");
  const bool overwrite = hasSwitch(switches, "-OverwriteExisting");
  const bool archiveFolderMode = top.files + top.folders >= 2 && !dontCreateArchiveFolder;

  tbx::TextUniquePtr targetPath;
  if (archiveFolderMode) {
    if (int32_t status = prepareArchiveFolder(archivePath, destination, overwrite, *targetPath);
        status != 0)
      return status;
  } else {
    if (int32_t status = checkExistingItems(top, destination, dontCreateArchiveFolder, overwrite);
        status != 0)
      return status;
    targetPath->SetText(destination);
  }
  FileSpecOwner target;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *targetPath,
                                            kMakePosixPathWhenFound, true, &target.record);
      status != 0)
    return status;
  std::string targetPosix;
  if (int32_t status = posixPathOfRecord(target.record, &targetPosix); status != 0)
    return status;

  PrivateWorkFolder work;
  if (int32_t status = createFolderWithArchiveLink(archivePosix, work); status != 0)
    return status;
  // The tool writes into a fresh private folder inside the target (so on its file system), from
  // which the items are moved into place without following any link the target holds.
  PrivateWorkFolder staging;
  if (int32_t status = staging.create(targetPosix); status != 0)
    return status;
  int32_t exitStatus = 0;
  int32_t runStatus = 0;
  if (top.hasMacOSXItems) {
    runStatus = expandMacArchive(timeoutTicks, work, staging.path(), &exitStatus);
  } else {
    tbx::TextUniquePtr output;
    // "-q": the exit status tells how it went; a line for each item would only be read and
    // thrown away.
    runStatus = runArchiveTool(
        timeoutTicks,
        {"unzip", "-q", overwrite ? "-o" : "-n", kArchiveLinkName, "-d", staging.path()},
        work.path(), *output, &exitStatus);
  }
  if (runStatus != 0)
    return runStatus;
  // A failed expansion leaves nothing half-written in the target; after warnings (an entry
  // unzip left out) the items are put in place and the call says that something was left.
  const int32_t status = unzipExitStatusToOSErr(exitStatus);
  if (status != 0 && exitStatus != 1)
    return status;
  // An archive made on macOS replaces the items it holds, as its tool did.
  if (int32_t moved =
          moveExtractedItems(staging.path(), targetPosix, overwrite || top.hasMacOSXItems);
      moved != 0)
    return moved;
  return status;
}

// The step's check boxes and timeout as switches.
void appendStepSwitches(const tbx::DataVect &parameters, uint32_t cursor, std::string &switches) {
  const long dontCreate = getParamAsInteger(parameters, &cursor);
  const long overwrite = getParamAsInteger(parameters, &cursor);
  const long timeoutSeconds = getParamAsInteger(parameters, &cursor);
  if (dontCreate == 1)
    switches += "-DontCreateArchiveFolder";
  if (overwrite == 1)
    switches += "-OverwriteExisting";
  if (timeoutSeconds != 0) {
    char number[24];
    formatLong(timeoutSeconds < 4 ? 4 : timeoutSeconds, number);
    switches += std::string("-TimeoutSecs=") + number + " ";
  }
  if (switches.size() > kStepSwitchesLimit)
    switches.resize(kStepSwitchesLimit);
}

int32_t unzip(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switchBuffer(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switchBuffer.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr archivePath, destination;
  getParamAsText(parameters, *archivePath, &cursor);
  if (parameters.Size() >= 3)
    getParamAsText(parameters, *destination, &cursor);
  std::string switches(switchBuffer.data());
  if (id == kUnzipStepId)
    appendStepSwitches(parameters, cursor, switches);

  FileSpecOwner archive;
  if (int32_t status = makeFileSpecFromPath(kOneLinePrefixes, *archivePath, kMakePosixPathWhenFound,
                                            false, &archive.record);
      status != 0)
    return status;
  if (specIsFolder(archive.record))
    return kNotAFileError;
  if (int32_t status = checkSpecIsFile(archive.record); status != 0)
    return status;
  if (destination->GetSize() != 0) {
    FileSpecOwner folder;
    if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *destination,
                                              kMakePosixPathWhenFound, false, &folder.record);
        status != 0)
      return status;
    if (!specIsFolder(folder.record))
      return kNotAFolderError;
  }
  return unzipArchive(switches.c_str(), archive.record, *archivePath, *destination);
}

} // namespace

int32_t unzipImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                  tbx::Data &result) {
  setResultErrorCode(unzip(id, parameters), result);
  return 0;
}

} // namespace varnel
