// The mounted volumes: finding one by path or name, its sizes in megabytes, its file and folder
// counts, whether it is a network disk, the list of their names, and ejecting one.
#include "fileplugin/operations/folders/Disks.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/NumberText.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/VolumePaths.h"

#include <CoreServices/CoreServices.h>

#include <vector>

namespace varnel {

namespace {

// Answers questions about mounted volumes through the File Manager and ejects one on request. Each
// Impl function at the end hands its parameters to a worker, which returns 0 or an error code and,
// for the two queries, fills a text; that outcome then becomes the result. diskInfo picks one
// question from the switches, and the helper for it resolves the disk through findVolumeOfText
// before asking the system. Ejecting goes straight to findVolumeByName, so it does not try the
// text as a path.
constexpr uint32_t kPosixPathBufferSize = 2000;

// The volume that holds the item a path names, else the volume of that name (a final ":"
// removed); -35 when there is neither.
int32_t findVolumeOfText(const tbx::Text &diskName, FSVolumeRefNum *volume) {
  FileSpecOwner item;
  // The path reading goes first and wins: the text is tried as a volume name only if this fails
  // with one of the two codes tested below.
  int32_t status = makeFileSpecFromPath(kOneLinePrefixes, diskName, 0, true, &item.record);
  if (status == 0) {
    FSCatalogInfo info{};
    if (OSErr error = FSGetCatalogInfo(&item.record->itemRef, kFSCatInfoVolume, &info, nullptr,
                                       nullptr, nullptr);
        error != noErr)
      return error;
    *volume = info.volume;
    return 0;
  }
  // A volume name without a path, or a path on no mounted volume, reads as a missing folder here.
  if (status != kNoSuchVolumeError && status != kDirectoryNotFoundError)
    return status;
  // diskName is const here, so the lookup by name is given a copy of its own.
  tbx::TextUniquePtr name;
  copyText(diskName, *name);
  int16_t found = 0;
  status = findVolumeByName(*name, &found, nullptr);
  if (status == 0)
    *volume = found;
  return status;
}

int32_t volumeMegabytes(const tbx::Text &diskName, bool free, tbx::Text &text) {
  FSVolumeRefNum volume = 0;
  if (int32_t status = findVolumeOfText(diskName, &volume); status != 0)
    return status;
  FSVolumeInfo info{};
  if (OSErr error = FSGetVolumeInfo(volume, 0, nullptr, kFSVolInfoSizes, &info, nullptr, nullptr);
      error != noErr)
    return error;
  const uint64_t bytes = free ? info.freeBytes : info.totalBytes;
  // The shift divides by 1048576 and rounds down, so 500000000000 bytes give 476837. It has to
  // come before the cast, which would otherwise cut off everything above 32 bits of the byte
  // count.
  assignUnsigned(static_cast<uint32_t>(bytes >> 20), text);
  return 0;
}

// Takes the counts the volume keeps about itself, so no folder is walked. With both flags set the
// answer is the sum: 1200 files and 300 folders give 1500.
int32_t volumeItemCount(const tbx::Text &diskName, bool files, bool folders, tbx::Text &text) {
  FSVolumeRefNum volume = 0;
  if (int32_t status = findVolumeOfText(diskName, &volume); status != 0)
    return status;
  FSVolumeInfo info{};
  if (OSErr error = FSGetVolumeInfo(volume, 0, nullptr, kFSVolInfoFileCount | kFSVolInfoDirCount,
                                    &info, nullptr, nullptr);
      error != noErr)
    return error;
  assignUnsigned((files ? info.fileCount : 0) + (folders ? info.folderCount : 0), text);
  return 0;
}

int32_t volumeIsNetwork(const tbx::Text &diskName, tbx::Text &text) {
  FSVolumeRefNum volume = 0;
  if (int32_t status = findVolumeOfText(diskName, &volume); status != 0)
    return status;
  // Zeroed first, so a server address that the call does not fill in reads as 0, which means not a
  // network disk.
  GetVolParmsInfoBuffer parameters{};
  if (OSStatus error = FSGetVolumeParms(volume, &parameters, sizeof parameters); error != noErr)
    return error;
  assignBoolText(parameters.vMServerAdr != 0, text);
  return 0;
}

bool isEmptyText(const tbx::Text &text) {
  return text.GetSize() == 0;
}

int32_t diskInfo(const tbx::DataVect &parameters, tbx::Text &answer) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  // Both reads below share this cursor, so the switches must be read before the disk name.
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr diskName;
  getParamAsText(parameters, *diskName, &cursor);
  const bool network = hasSwitch(switches.data(), "GetIsNetworkDisk");
  const bool freeMegs = hasSwitch(switches.data(), "GetFreeMegs");
  const bool totalMegs = hasSwitch(switches.data(), "GetTotalMegs");
  const bool files = hasSwitch(switches.data(), "GetFileCount");
  const bool folders = hasSwitch(switches.data(), "GetFolderCount");
  if (!(network || freeMegs || totalMegs || files || folders) || isEmptyText(*diskName))
    return kParameterError;
  // One call answers one question, whatever the number of switches. Sizes come before counts and
  // counts before the network test, and free space comes before total: "GetTotalMegs GetFreeMegs"
  // gives the free megabytes.
  if (freeMegs || totalMegs)
    return volumeMegabytes(*diskName, freeMegs, answer);
  if (files || folders)
    return volumeItemCount(*diskName, files, folders, answer);
  // Reached only with GetIsNetworkDisk set, because a call with none of the five switches was
  // refused above.
  return volumeIsNetwork(*diskName, answer);
}

// Every volume of the list, one name and a CR each; the end of the list ends it successfully.
int32_t listVolumeNames(tbx::Text &names) {
  for (ItemCount index = 1;; ++index) {
    HFSUniStr255 name{};
    FSRef root{};
    FSVolumeInfoParam request{};
    // A positive index selects a volume by its place in the list, counted from 1, so the loop
    // needs no volume reference number. The name and the root are written through the two pointers
    // below.
    request.volumeIndex = index;
    request.volumeName = &name;
    request.ref = &root;
    if (OSErr error = PBGetVolumeInfoSync(&request); error != noErr)
      return error == nsvErr ? 0 : error;
    tbx::TextUniquePtr text;
    if (int32_t status = volumeNameToText(name, *text); status != 0)
      return status;
    std::vector<UInt8> path(kPosixPathBufferSize, 0);
    if (OSStatus error = FSRefMakePath(&root, path.data(), kPosixPathBufferSize); error != noErr)
      return error;
    // Every volume of the stand-in's list is one a user sees, wherever it is mounted.
    appendText(*text, names);
    // Ends each name, the last one included; listDisks relies on this when it trims the list.
    appendByteAsChar('\r', names, kEncodingMacRoman);
  }
}

int32_t listDisks(const tbx::DataVect &parameters, tbx::Text &names) {
  if (parameters.Size() == 0)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  const bool returnAtEnd = hasSwitch(switches.data(), "-ReturnAtEnd");
  if (int32_t status = listVolumeNames(names); status != 0)
    return status;
  // Without "-ReturnAtEnd" the final CR is taken off, so volumes A, B and C give A, CR, B, CR, C.
  if (!returnAtEnd)
    removeLastChars(names, 1);
  return 0;
}

int32_t unmountDisk(const tbx::DataVect &parameters) {
  if (parameters.Size() < 2)
    return kParameterError;
  // The disk name is the second parameter; the first is not read here but still has to be present.
  uint32_t cursor = 1;
  tbx::TextUniquePtr diskName;
  getParamAsText(parameters, *diskName, &cursor);
  if (isEmptyText(*diskName))
    return kParameterError;
  int16_t volume = 0;
  if (int32_t status = findVolumeByName(*diskName, &volume, nullptr); status != 0)
    return status;
  // Other volumes on the same device are unmounted along with this one. The null last argument
  // means that the process refusing an eject is not asked for.
  return FSEjectVolumeSync(volume, 0, nullptr);
}

} // namespace

int32_t diskInfoImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                     tbx::Data &result) {
  tbx::TextUniquePtr answer;
  // The worker runs while the arguments are evaluated, so the text is filled before the result is
  // set. A failure travels in the result, and the function itself still returns 0.
  setTextOrErrorResult(diskInfo(parameters, *answer), *answer, parameters, result);
  return 0;
}

int32_t listDisksImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                      tbx::Data &result) {
  tbx::TextUniquePtr names;
  setTextOrErrorResult(listDisks(parameters, *names), *names, parameters, result);
  return 0;
}

int32_t unmountDiskImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  setStatusInLocaleOfFirst(unmountDisk(parameters), parameters, result);
  return 0;
}

} // namespace varnel
