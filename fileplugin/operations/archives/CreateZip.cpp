// VnFile_CreateZip and the step "Create Zip": zip -r -X -y run in the source's folder (or inside
// the source folder for its contents alone); links are archived as links, never what they point
// to. zip writes into a private folder beside the destination, held by descriptor, and only an
// archive that holds every entry of the tree is moved to its name: a run ended at its time limit, a
// failed run, and one that cut or left out a name (zip answers success for some of those) leave
// neither an archive nor zip's temporary file, and zip never adds ".zip" to a name of its own.
#include "fileplugin/operations/archives/ZipArchives.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileExtension.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipEndRecords.h"
#include "fileplugin/operations/archives/ZipSourceWalk.h"

#include <CoreServices/CoreServices.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/RenameWithoutReplacing.h>
#include <CoreServices/WorkFolder.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace varnel {

namespace {

constexpr const char *kWorkArchiveName = "archive.zip";

int32_t createZip(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 3)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr sourcePath, destinationPath;
  getParamAsText(parameters, *sourcePath, &cursor);
  getParamAsText(parameters, *destinationPath, &cursor);
  const bool isStep = id == kCreateZipStepId;
  const long stepTimeoutSeconds = isStep ? getParamAsInteger(parameters, &cursor) : 0;

  FileSpecOwner source;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *sourcePath,
                                            kMakePosixPathWhenFound, false, &source.record);
      status != 0)
    return status;
  const bool sourceIsFolder = specIsFolder(source.record);
  if (sourceIsFolder) {
    disposeFileSpec(&source.record);
    if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *sourcePath,
                                              kMakePosixPathWhenFound, true, &source.record);
        status != 0)
      return status;
  } else if (int32_t status = checkSpecIsFile(source.record); status != 0) {
    return status;
  }

  tbx::TextUniquePtr extension;
  copyFileExtension(*destinationPath, *extension);
  if (extension->GetSize() == 0)
    appendCString(".zip", *destinationPath, kEncodingMacRoman);
  FileSpecOwner destination;
  const int32_t destinationStatus = makeFileSpecFromPath(
      kSeveralLinePrefixes, *destinationPath, kMakePosixPathWhenFound, false, &destination.record);
  if (destinationStatus == 0)
    return kDuplicateFileError;
  if (destinationStatus != kFileNotFoundError)
    return destinationStatus;

  uint32_t timeoutTicks = 0;
  if (int32_t status = isStep ? timeLimitFromStepSeconds(stepTimeoutSeconds, &timeoutTicks)
                              : timeLimitFromSwitches(switches.data(), &timeoutTicks);
      status != 0)
    return status;
  const bool contentsOnly = sourceIsFolder && hasSwitch(switches.data(), "-DontAddEnclosingFolder");

  std::string destinationPosix, sourcePosix;
  if (int32_t status = posixPathOfRecord(destination.record, &destinationPosix); status != 0)
    return status;
  if (int32_t status = posixPathOfRecord(source.record, &sourcePosix); status != 0)
    return status;
  std::string sourceParent, sourceName;
  splitPosixParentAndName(sourcePosix, &sourceParent, &sourceName);
  std::string workingFolder = sourceParent.empty() ? "/" : sourceParent;
  if (contentsOnly && !sourceParent.empty())
    workingFolder += sourceName + "/";
  std::string destinationFolder, destinationName;
  splitPosixParentAndName(destinationPosix, &destinationFolder, &destinationName);

  // Both folders are opened once: the tree counted is the one zip archives, and the archive is
  // written into a work folder held in the destination's folder and moved to its name from there.
  const UniqueDescriptor sourceFolder(TBXOpenFolderAt(AT_FDCWD, workingFolder.c_str()));
  if (!sourceFolder.valid())
    return errnoToOSErr();
  const UniqueDescriptor destinationParent(TBXOpenFolderAt(AT_FDCWD, destinationFolder.c_str()));
  if (!destinationParent.valid())
    return errnoToOSErr();
  TBXWorkFolder work;
  if (int32_t status = makeWorkFolder(destinationParent.get(), work); status != 0)
    return status;
  // Counted once the work folder is there: an archive made inside its own tree holds that
  // folder's entry, and zip leaves out the archive it writes.
  const std::string operand = contentsOnly ? "." : operandForName(sourceName);
  uint64_t expectedEntries = 0;
  if (int32_t status = countZipEntries(sourceFolder.get(), operand, &expectedEntries); status != 0)
    return status;
  // zip runs in the source's folder and writes the archive, and its temporary file, into the work
  // folder it is handed. "-nw": zip would otherwise read "*", "?" and "[" in a name as its own
  // wildcards. "-q": the archive's own count of entries, not zip's lines, tells what it holds.
  // Its messages name the archive by the destination given, and its temporary file by the work
  // folder, where it is.
  const TBXShownPaths shown = {{handedPath(kWorkArchiveName), destinationPosix},
                               {handedPath(), destinationFolder + work.name()}};
  tbx::TextUniquePtr output;
  int32_t exitStatus = 0;
  if (int32_t status = runArchiveTool(
          timeoutTicks,
          {"zip", "-q", "-r", "-X", "-y", "-nw", handedPath(kWorkArchiveName), operand},
          sourceFolder.get(), work.descriptor(), shown, *output, &exitStatus);
      status != 0)
    return status;
  if (exitStatus != 0)
    return zipExitStatusToOSErr(exitStatus);
  uint64_t archivedEntries = 0;
  if (int32_t status = countEntriesOfArchive(work.path(kWorkArchiveName), &archivedEntries);
      status != 0)
    return status;
  // A tree that changed while zip ran, or a name zip cut or left out after all.
  if (archivedEntries != expectedEntries)
    return kIOError;
  // Moved to its name without replacing an item that appeared meanwhile.
  if (TBXRenameWithoutReplacing(work.descriptor(), kWorkArchiveName, destinationParent.get(),
                                destinationName.c_str()) != 0)
    return errnoToOSErr();
  return 0;
}

} // namespace

int32_t createZipImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                      tbx::Data &result) {
  setResultErrorCode(createZip(id, parameters), result);
  return 0;
}

} // namespace varnel
