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
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/operations/archives/AppleDoubleMerge.h"
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ExpandedEntries.h"
#include "fileplugin/operations/archives/ExtractedItems.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipEntryNames.h"

#include <CoreServices/CoreServices.h>
#include <CoreServices/DiskOwnership.h>
#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnel {

namespace {

constexpr int32_t kNotAFolderError = -1407; // errFSNotAFolder
constexpr std::size_t kStepSwitchesLimit = 2000;
constexpr const char *kMacOSXFolder = "__MACOSX";

// The folder named after the archive: its name in the destination, and when this call made it
// its status, so that a failed expansion takes it away again while the name leads to it.
struct MadeArchiveFolder {
  bool made = false;
  std::string name;
  struct stat status {};
};

// The folder named after the archive, opened in the destination that is held: the one that is
// there when items are replaced (-48 when they are not), or one made now and held from then on.
int32_t holdArchiveFolder(const tbx::Text &archivePath, const tbx::Text &destination,
                          int destinationFolder, bool overwrite, UniqueDescriptor &folder,
                          MadeArchiveFolder &madeFolder) {
  tbx::TextUniquePtr name, folderPath;
  archiveFolderName(archivePath, *name);
  folderPath->SetText(destination);
  appendNameToFolderPath(*name, *folderPath);
  FileSpecOwner record;
  const int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *folderPath,
                                              kMakePosixPathWhenFound, false, &record.record);
  if (status == 0 && !overwrite)
    return kDuplicateFileError;
  if (status != 0 && status != kFileNotFoundError)
    return status;
  // Its name as the file system writes it; only the descriptors say where it is.
  std::string posixPath, parent, leaf;
  if (int32_t failure = posixPathOfRecord(record.record, &posixPath); failure != 0)
    return failure;
  splitPosixParentAndName(posixPath, &parent, &leaf);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return kBadNameError;
  madeFolder.name = leaf;
  bool madeNow = false;
  if (status == kFileNotFoundError) {
    madeNow = mkdirat(destinationFolder, leaf.c_str(), 0777) == 0;
    if (!madeNow && errno != EEXIST)
      return errnoToOSErr();
    if (!madeNow && !overwrite)
      return kDuplicateFileError;
  }
  if (madeNow) {
    // Someone may have renamed the new folder away and put another under its name meanwhile.
    struct stat madeStatus {};
    folder.reset(TBXOpenFolderJustMade(destinationFolder, leaf.c_str(), 0777, &madeStatus));
    if (!folder.valid())
      return errno == EEXIST ? kDuplicateFileError : errnoToOSErr();
    madeFolder = {true, leaf, madeStatus};
    return 0;
  }
  folder.reset(TBXOpenFolderAt(destinationFolder, leaf.c_str()));
  if (!folder.valid())
    return errno == ELOOP || errno == ENOTDIR ? kExtractedItemThroughLinkError : errnoToOSErr();
  return 0;
}

// The time left of a limit that began at `start`.
uint32_t ticksLeft(uint32_t timeoutTicks, uint32_t start) {
  const uint32_t elapsed = TickCount() - start;
  return elapsed >= timeoutTicks ? 0 : timeoutTicks - elapsed;
}

// One expansion: the archive, open, handed to each run of unzip, and the private work folder made
// in the target, held until the expansion ends. unzip runs in folders of the work folder, never
// reaching it by name: it expands the archive into "items", from where they are moved into place.
struct Expansion {
  int archive = -1;
  std::vector<std::string> listedNames; // the archive's entries, as the listing names them
  std::set<std::string> listedLinks;    // those of them that are symbolic links
  // The archive's path as the user named it, for the tool's messages.
  std::string shownArchive;
  uint32_t timeoutTicks = 0;
  uint32_t start = 0;
  TBXWorkFolder work;
  UniqueDescriptor items{-1};
};

// Runs unzip on the archive in the open folder, the rest of the time limit left to it.
int32_t runUnzip(const Expansion &expansion, int folder, std::vector<std::string> arguments,
                 int32_t *exitStatus) {
  tbx::TextUniquePtr output;
  // "-q": the exit status tells how it went; a line for each item would only be read and thrown
  // away.
  arguments.insert(arguments.begin(), {"unzip", "-q"});
  arguments.insert(arguments.end(), {"-d", "."});
  return runArchiveTool(ticksLeft(expansion.timeoutTicks, expansion.start), arguments, folder,
                        expansion.archive, {{handedPath(), expansion.shownArchive}}, *output,
                        exitStatus);
}

// The archive without its "__MACOSX" entries, then those entries expanded into a folder of their
// own and merged into the items they describe.
int32_t expandMacArchive(const Expansion &expansion, const char *existingOption,
                         int32_t *exitStatus) {
  const std::string excluded = std::string(kMacOSXFolder) + "/*";
  if (int32_t status = runUnzip(expansion, expansion.items.get(),
                                {existingOption, handedPath(), "-x", excluded}, exitStatus);
      status != 0)
    return status;
  if (*exitStatus != 0 && *exitStatus != 1)
    return 0;
  UniqueDescriptor appleDouble(-1);
  if (int32_t status = makeFolderInWorkFolder(expansion.work, "appledouble", appleDouble);
      status != 0)
    return status;
  // What this run says of the entries is not read, but a run that a signal ended did not finish:
  // the expansion fails as when the first run had been ended.
  int32_t appleDoubleExit = 0;
  if (int32_t status =
          runUnzip(expansion, appleDouble.get(), {"-o", handedPath(), excluded}, &appleDoubleExit);
      status != 0)
    return status;
  if (appleDoubleExit >= kSignalExitStatusBase) {
    *exitStatus = appleDoubleExit;
    return 0;
  }
  const UniqueDescriptor macOSXFolder(TBXOpenFolderAt(appleDouble.get(), kMacOSXFolder));
  if (macOSXFolder.valid())
    mergeAppleDoubleFiles(macOSXFolder.get(), expansion.items.get());
  return 0;
}

// The names unzip gives the archive's own top-level folder entries ("name/", "__MACOSX/" aside),
// found by letting it expand those entries alone into a folder of their own: the names it writes
// differ from the listing's (control characters left out, a version number ";1" cut off).
int32_t listedTopLevelFolders(const Expansion &expansion, std::set<std::string> *names) {
  UniqueDescriptor folders(-1);
  if (int32_t status = makeFolderInWorkFolder(expansion.work, "folders", folders); status != 0)
    return status;
  int32_t exitStatus = 0;
  if (int32_t status =
          runUnzip(expansion, folders.get(), {"-n", handedPath(), "*/", "-x", "*/?*"}, &exitStatus);
      status != 0)
    return status;
  // 11: no entry matched, so the archive lists no folder of its top level.
  if (exitStatus == 11)
    return 0;
  if (exitStatus != 0 && exitStatus != 1)
    return unzipExitStatusToOSErr(exitStatus);
  std::vector<TBXFolderEntry> entries;
  if (int failure = TBXReadFolderEntries(folders.get(), &entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  for (const TBXFolderEntry &entry : entries)
    if (entry.name != kMacOSXFolder)
      names->insert(entry.name);
  return 0;
}

// The items at the top of a folder with their status.
int32_t listPlacedItems(int folder, std::vector<std::pair<std::string, struct stat>> *items) {
  std::vector<TBXFolderEntry> entries;
  if (int failure = TBXReadFolderEntries(folder, &entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  for (const TBXFolderEntry &entry : entries) {
    struct stat status {};
    if (fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return errnoToOSErr();
    items->emplace_back(entry.name, status);
  }
  return 0;
}

// Says in the system log where an item that another user put under a name being replaced, and
// that came back in place of the archive's, now is; where no free name took it, the work folder
// that holds it is kept.
void reportPutBack(Expansion &expansion, const std::string &shownTarget,
                   const ExtractionNotes &notes) {
  std::string where = notes.putBack;
  if (notes.keepWorkFolder) {
    where = shownTarget + "/" + expansion.work.name() + "/items/" + notes.putBack;
    expansion.work.keep();
  }
  const std::string line = "UnZip into " + shownTarget +
                           ": another item was put under a name being replaced, and is kept as " +
                           where;
  writeSyslog(line.c_str());
}

// What an expansion with unzip's `exitStatus` (answered `status`) left out, told on every disk
// from what it wrote. unzip leaves out without a warning a link the disk cannot hold (FAT, exFAT),
// and on a disk that folds case it writes two entries whose names differ only in case into one
// item: a listed entry without an item of its own is an entry left out. Where the disk's mount
// fixes every item's owner, mode and times, unzip warns (exit status 1) of each folder whose mode
// or times it could not set: nothing was left out when every listed entry is there.
int32_t statusOfListedEntries(const Expansion &expansion, int32_t exitStatus, int32_t status) {
  const int items = expansion.items.get();
  if (exitStatus == 0)
    return everyListedEntryIsIn(items, expansion.listedNames, expansion.listedLinks)
               ? status
               : kUnzipArchiveError;
  if (exitStatus == 1 && TBXOwnershipOfDisk(items) == TBXDiskOwnership::fixedByMount)
    return everyListedEntryIsIn(items, expansion.listedNames, expansion.listedLinks) ? 0 : status;
  return status;
}

int32_t expandInto(Expansion &expansion, const ArchiveTopLevel &top, int targetFolder,
                   const std::string &shownTarget, bool overwrite, bool *inPlace,
                   std::vector<std::pair<std::string, struct stat>> *placed);

int32_t unzipArchive(const char *switches, const FileSpecRecord *archive,
                     const tbx::Text &archivePath, const tbx::Text &destination) {
  // A limit out of range is refused before anything is created.
  Expansion expansion;
  if (int32_t status = timeLimitFromSwitches(switches, &expansion.timeoutTicks); status != 0)
    return status;
  std::string archivePosix;
  if (int32_t status = posixPathOfRecord(archive, &archivePosix); status != 0)
    return status;
  // The archive is opened once: the one listed is the one unzip expands.
  UniqueDescriptor archiveFile(-1);
  if (int32_t status = openArchive(archivePosix, archiveFile); status != 0)
    return status;
  expansion.archive = archiveFile.get();
  expansion.shownArchive = archivePosix;
  // The entries as zipinfo would list them, read from the archive's directory in process.
  ArchiveTopLevel top;
  // A name listed for an entry that is no link too is no link's alone.
  std::set<std::string> listedOthers;
  const auto listed = [&top, &expansion, &listedOthers](const ListedEntry &entry) {
    addListingLine(top, entry.name);
    expansion.listedNames.emplace_back(entry.bytes);
    (entry.link ? expansion.listedLinks : listedOthers).emplace(entry.bytes);
  };
  if (int32_t status = listArchiveEntryNames(TBXPathThroughDescriptor(archiveFile.get()),
                                             localeCharactersAreUtf8(), listed);
      status != 0)
    return status;
  for (const std::string &name : listedOthers)
    expansion.listedLinks.erase(name);
  const bool dontCreateArchiveFolder = hasSwitch(switches, "-DontCreateArchiveFolder");
  const bool overwrite = hasSwitch(switches, "-OverwriteExisting");
  const bool archiveFolderMode = top.files + top.folders >= 2 && !dontCreateArchiveFolder;

  // The destination is opened once from the path the user named; everything below it is reached
  // through descriptors from then on.
  FileSpecOwner destinationRecord;
  if (int32_t status =
          makeFileSpecFromPath(kSeveralLinePrefixes, destination, kMakePosixPathWhenFound, true,
                               &destinationRecord.record);
      status != 0)
    return status;
  std::string destinationPosix;
  if (int32_t status = posixPathOfRecord(destinationRecord.record, &destinationPosix); status != 0)
    return status;
  UniqueDescriptor target(TBXOpenFolderAt(AT_FDCWD, destinationPosix.c_str()));
  if (!target.valid())
    return errno == ELOOP || errno == ENOTDIR ? kNotAFolderError : errnoToOSErr();
  // The destination as the user named it, for texts.
  std::string shownTarget = destinationPosix;
  while (shownTarget.size() > 1 && shownTarget.back() == '/')
    shownTarget.pop_back();
  // Which items exist already is seen once unzip has written them, by the names it gave them.
  if (!archiveFolderMode)
    return expandInto(expansion, top, target.get(), shownTarget, overwrite, nullptr, nullptr);
  UniqueDescriptor archiveFolder(-1);
  MadeArchiveFolder madeFolder;
  if (int32_t status = holdArchiveFolder(archivePath, destination, target.get(), overwrite,
                                         archiveFolder, madeFolder);
      status != 0)
    return status;
  bool inPlace = false;
  // What the folder made now receives is taken back should someone rename it away while it is
  // filled: it is no copy at its name then.
  std::vector<std::pair<std::string, struct stat>> placed;
  int32_t status =
      expandInto(expansion, top, archiveFolder.get(), shownTarget + "/" + madeFolder.name,
                 overwrite, &inPlace, madeFolder.made ? &placed : nullptr);
  if (status == 0 && madeFolder.made &&
      !TBXNameLeadsTo(target.get(), madeFolder.name.c_str(), madeFolder.status)) {
    expansion.work.remove();
    for (const auto &[name, placedStatus] : placed)
      TBXRemoveOwnTreeAt(archiveFolder.get(), name.c_str(), placedStatus);
    return kFileNotFoundError;
  }
  // A failed call leaves no folder of its own: the archive folder it made goes with what the
  // expansion put in it, unless its items are in place (warnings), and only while its name still
  // leads to it.
  if (status != 0 && madeFolder.made && !inPlace) {
    expansion.work.remove();
    archiveFolder.reset(-1);
    TBXRemoveOwnTreeAt(target.get(), madeFolder.name.c_str(), madeFolder.status);
  }
  return status;
}

// Expands the archive into the open folder `target` (`shownTarget` as the user named it): unzip
// into the work folder made there, then the items moved into place (*inPlace then, when given),
// the items of its top level going to *placed first, when given.
int32_t expandInto(Expansion &expansion, const ArchiveTopLevel &top, int targetFolder,
                   const std::string &shownTarget, bool overwrite, bool *inPlace,
                   std::vector<std::pair<std::string, struct stat>> *placed) {
  UniqueDescriptor target(fcntl(targetFolder, F_DUPFD_CLOEXEC, 0));
  if (!target.valid())
    return errnoToOSErr();
  // The tool writes into a private folder inside the target (so on its file system), from which
  // the items are moved into place without following any link the target holds.
  if (int32_t status = makeWorkFolder(target.get(), expansion.work); status != 0)
    return status;
  if (int32_t status = makeFolderInWorkFolder(expansion.work, "items", expansion.items);
      status != 0)
    return status;
  int32_t exitStatus = 0;
  int32_t runStatus = 0;
  // Of entries of one name in the archive, the last is kept where items are replaced, else the
  // first.
  const char *existingOption = overwrite ? "-o" : "-n";
  expansion.start = TickCount();
  if (top.hasMacOSXItems)
    runStatus = expandMacArchive(expansion, existingOption, &exitStatus);
  else
    runStatus =
        runUnzip(expansion, expansion.items.get(), {existingOption, handedPath()}, &exitStatus);
  if (runStatus != 0)
    return runStatus;
  // A failed expansion leaves nothing half-written in the target; after warnings (an entry
  // unzip left out) the items are put in place and the call says that something was left.
  int32_t status = unzipExitStatusToOSErr(exitStatus);
  if (status != 0 && exitStatus != 1)
    return status;
  status = statusOfListedEntries(expansion, exitStatus, status);
  // A link the disk refused may stand as the file unzip wrote in its place (FAT through fusefat):
  // it is no item of the archive, and goes with the expansion's own leftovers.
  if (status != 0)
    removeLinkPlaceholders(expansion.items.get(), expansion.listedNames, expansion.listedLinks);
  // The archive's own folders are told from those it implies only where one exists already.
  std::optional<std::set<std::string>> listedFolders;
  const auto isListedFolder = [&](const std::string &name, bool *listed) -> int32_t {
    if (!listedFolders) {
      listedFolders.emplace();
      if (int32_t failure = listedTopLevelFolders(expansion, &*listedFolders); failure != 0)
        return failure;
    }
    *listed = listedFolders->count(name) != 0;
    return 0;
  };
  if (placed != nullptr)
    if (int32_t failure = listPlacedItems(expansion.items.get(), placed); failure != 0)
      return failure;
  ExtractionNotes notes;
  const int32_t moved = moveExtractedItems(expansion.items.get(), target.get(), shownTarget,
                                           overwrite, isListedFolder, &notes);
  if (!notes.putBack.empty())
    reportPutBack(expansion, shownTarget, notes);
  if (moved != 0)
    return moved;
  if (inPlace != nullptr)
    *inPlace = true;
  // The moves rename folders, which some disks answer with success and the folder emptied
  // (fusefat; archivemount over an empty folder): each listed entry is looked for where it now
  // stands, and a missing one is answered, nothing removed. A link was looked at before the
  // moves: an item of the user's that was kept under its name stands for it now.
  if (status == 0 && !everyListedEntryIsIn(target.get(), expansion.listedNames))
    return kUnzipArchiveError;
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
