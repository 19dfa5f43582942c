// VnFile_UnZip and the step "UnZip": the archive's listing (its entry names as zipinfo gives them,
// read from its central directory) decides whether its items go straight into the destination or
// into a folder named after the archive; unzip then expands it into a private folder, and its
// items are moved into place, none of its top level over an item that exists there unless items
// are replaced. An archive made on macOS (with "__MACOSX/" entries) is expanded without them, and
// their AppleDouble files are given to the items they describe.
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
#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varnel {

namespace {

constexpr int32_t kNotAFolderError = -1407; // errFSNotAFolder
constexpr std::size_t kStepSwitchesLimit = 2000;
constexpr const char *kMacOSXFolder = "__MACOSX";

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

// The time left of a limit that began at `start`.
uint32_t ticksLeft(uint32_t timeoutTicks, uint32_t start) {
  const uint32_t elapsed = TickCount() - start;
  return elapsed >= timeoutTicks ? 0 : timeoutTicks - elapsed;
}

// The archive without its "__MACOSX" entries, then those entries expanded into a private folder
// and merged into the items they describe.
int32_t expandMacArchive(uint32_t timeoutTicks, uint32_t start, const char *existingOption,
                         const PrivateWorkFolder &work, const std::string &target,
                         int32_t *exitStatus) {
  tbx::TextUniquePtr output;
  const std::string excluded = std::string(kMacOSXFolder) + "/*";
  if (int32_t status = runArchiveTool(
          ticksLeft(timeoutTicks, start),
          {"unzip", "-q", existingOption, kArchiveLinkName, "-x", excluded, "-d", target},
          work.path(), *output, exitStatus);
      status != 0)
    return status;
  if (*exitStatus != 0 && *exitStatus != 1)
    return 0;
  const std::string appleDoubleFolder = work.path() + "/appledouble";
  int32_t ignoredExit = 0;
  if (int32_t status =
          runArchiveTool(ticksLeft(timeoutTicks, start),
                         {"unzip", "-q", "-o", kArchiveLinkName, excluded, "-d", appleDoubleFolder},
                         work.path(), *output, &ignoredExit);
      status != 0)
    return status;
  mergeAppleDoubleFiles(appleDoubleFolder + "/" + kMacOSXFolder, target);
  return 0;
}

// The names unzip gives the archive's own top-level folder entries ("name/", "__MACOSX/" aside),
// found by letting it expand those entries alone into a private folder: the names it writes differ
// from the listing's (control characters left out, a version number ";1" cut off).
int32_t listedTopLevelFolders(uint32_t timeoutTicks, uint32_t start, const PrivateWorkFolder &work,
                              std::set<std::string> *names) {
  const std::string folders = work.path() + "/folders";
  tbx::TextUniquePtr output;
  int32_t exitStatus = 0;
  if (int32_t status =
          runArchiveTool(ticksLeft(timeoutTicks, start),
                         {"unzip", "-q", "-n", kArchiveLinkName, "*/", "-x", "*/?*", "-d", folders},
                         work.path(), *output, &exitStatus);
      status != 0)
    return status;
  // 11: no entry matched, so the archive lists no folder of its top level.
  if (exitStatus == 11)
    return 0;
  if (exitStatus != 0 && exitStatus != 1)
    return unzipExitStatusToOSErr(exitStatus);
  const UniqueDescriptor folder(TBXOpenFolderAt(AT_FDCWD, folders.c_str()));
  if (!folder.valid())
    return errnoToOSErr();
  std::vector<TBXFolderEntry> entries;
  if (int failure = TBXReadFolderEntries(folder.get(), &entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  for (const TBXFolderEntry &entry : entries)
    if (entry.name != kMacOSXFolder)
      names->insert(entry.name);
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

  // Which items exist already is seen once unzip has written them, by the names it gave them.
  tbx::TextUniquePtr targetPath;
  if (archiveFolderMode) {
    if (int32_t status = prepareArchiveFolder(archivePath, destination, overwrite, *targetPath);
        status != 0)
      return status;
  } else {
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
  // Of entries of one name in the archive, the last is kept where items are replaced, else the
  // first.
  const char *existingOption = overwrite ? "-o" : "-n";
  const uint32_t start = TickCount();
  if (top.hasMacOSXItems) {
    runStatus =
        expandMacArchive(timeoutTicks, start, existingOption, work, staging.path(), &exitStatus);
  } else {
    tbx::TextUniquePtr output;
    // "-q": the exit status tells how it went; a line for each item would only be read and
    // thrown away.
    runStatus = runArchiveTool(
        timeoutTicks, {"unzip", "-q", existingOption, kArchiveLinkName, "-d", staging.path()},
        work.path(), *output, &exitStatus);
  }
  if (runStatus != 0)
    return runStatus;
  // A failed expansion leaves nothing half-written in the target; after warnings (an entry
  // unzip left out) the items are put in place and the call says that something was left.
  const int32_t status = unzipExitStatusToOSErr(exitStatus);
  if (status != 0 && exitStatus != 1)
    return status;
  // The archive's own folders are told from those it implies only where one exists already.
  std::optional<std::set<std::string>> listedFolders;
  const auto isListedFolder = [&](const std::string &name, bool *listed) -> int32_t {
    if (!listedFolders) {
      listedFolders.emplace();
      if (int32_t failure = listedTopLevelFolders(timeoutTicks, start, work, &*listedFolders);
          failure != 0)
        return failure;
    }
    *listed = listedFolders->count(name) != 0;
    return 0;
  };
  if (int32_t moved = moveExtractedItems(staging.path(), targetPosix, overwrite, isListedFolder);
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
