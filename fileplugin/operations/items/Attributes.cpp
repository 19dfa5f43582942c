// The Finder attributes of an item (lock, visibility, label, package, comment), its type and
// creator codes, and the extension of a path.
#include "fileplugin/operations/items/Attributes.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileExtension.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/operations/items/FinderComments.h"

#include <CoreServices/CoreServices.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Reads and changes an item's Finder attributes through the File Manager catalogue, and picks the
// extension out of a path. Each entry point reads switches and path from the parameters; those
// that touch the disk then turn the path into a file record whose FSRef the catalogue calls use. A
// change is first gathered in a request, from the switches and, for the step, from its lists, then
// checked for contradictions and only then carried out. Finder information is edited by reading
// it, altering one field and writing it back, which keeps the neighbouring fields. Errors go into
// the result, while the functions themselves return 0 to the host.
constexpr uint32_t kPrefixFlags = kSeveralLinePrefixes;
// The label sits in bits 1 to 3 of the Finder flags, so a label number is shifted by one: label 5
// is stored as 0x000A.
constexpr uint16_t kLabelMask = 0x000E;

// The catalogue keeps Finder information as plain bytes, so it is copied into the struct instead
// of being cast. A folder's bytes have another layout, but its Finder flags lie at the same
// offset, so visibility and label can be read this way for folders too.
FileInfo finderInfoOf(const FSCatalogInfo &info) {
  FileInfo finder{};
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  return finder;
}

void storeFinderInfo(const FileInfo &finder, FSCatalogInfo &info) {
  std::memcpy(info.finderInfo, &finder, sizeof finder);
}

// Reads the Finder information again, lets the change edit it, and writes it.
template <typename Change> int32_t rewriteFinderInfo(const FSRef *item, Change change) {
  // The fresh read matters: a visibility change may have been written just before, and writing
  // back an older copy would undo it.
  FSCatalogInfo info{};
  if (OSErr error = FSGetCatalogInfo(item, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  FileInfo finder = finderInfoOf(info);
  change(finder);
  storeFinderInfo(finder, info);
  // The mask limits the write to the Finder information; the other fields of info were never read
  // and must not reach the disk.
  return FSSetCatalogInfo(item, kFSCatInfoFinderInfo, &info);
}

int32_t packageFlag(const FileSpecRecord *record, int32_t *flag) {
  // With only the basic flags requested, Launch Services puts no strings into the record, so there
  // is nothing to release.
  LSItemInfoRecord info{};
  if (OSStatus status = LSCopyItemInfoForRef(&record->itemRef, kLSRequestBasicFlagsOnly, &info);
      status != noErr)
    return status;
  *flag = (info.flags & kLSItemInfoIsPackage) ? 1 : 0;
  return 0;
}

// The creator or type text as a code: four Mac OS Roman bytes, the first most significant; an
// empty text and "0000" give 0.
int32_t codeOfText(const tbx::Text &text, OSType *code) {
  char bytes[kSwitchesBufferSize] = {};
  textToCString(text, 0, tbx::Text::npos, sizeof bytes, true, bytes, kEncodingMacRoman);
  // Codes are all or nothing: a text of one to three bytes, or of more than four, is an error and
  // is neither padded nor cut.
  const std::size_t length = std::strlen(bytes);
  if (length != 0 && length != 4)
    return kParameterError;
  *code = 0;
  // For "TEXT" the value grows from 0x54 over 0x5445 and 0x544558 to 0x54455854. The cast to an
  // unsigned byte keeps characters above 127 from being sign-extended over the bytes already
  // placed.
  if (length == 4 && std::strcmp(bytes, "0000") != 0)
    for (int index = 0; index < 4; ++index)
      *code = *code << 8 | static_cast<uint8_t>(bytes[index]);
  return 0;
}

void fillRequestFromSwitches(const char *switches, FileAttributeRequest &request) {
  request.lock = hasSwitch(switches, "-lock");
  request.unlock = hasSwitch(switches, "-unlock");
  request.setArchive = hasSwitch(switches, "-SetArchive");
  request.resetArchive = hasSwitch(switches, "-ResetArchive");
  request.hide = hasSwitch(switches, "-hide");
  request.unhide = hasSwitch(switches, "-unhide");
  request.setCreator = hasSwitch(switches, "-creator");
  request.setFileType = hasSwitch(switches, "-filetype");
  request.setComment = hasSwitch(switches, "-findercomment");
  request.setLabel = hasSwitch(switches, "-labelNum");
  long label = 0;
  getSwitchLong(switches, "-labelNum", &label);
  // Clamped while still a long, so that narrowing to 32 bits cannot wrap a huge number into a
  // valid label. The caller narrows the range again to 0 to 7: 12 becomes 8 here and 7 there.
  request.labelNumber = static_cast<int32_t>(std::max(-1L, std::min(label, 8L)));
}

// The step's lists replace the switches: 2 chooses the first of a pair, 1 the second, 0 neither;
// a Finder label of 0 changes no label, 1 to 8 set labels 0 to 7.
void fillRequestFromStep(const tbx::DataVect &parameters, uint32_t *cursor,
                         FileAttributeRequest &request) {
  // These four reads share one cursor, so their order is the order of the step's parameters and
  // must not be changed.
  const long lock = getParamAsInteger(parameters, cursor);
  const long visibility = getParamAsInteger(parameters, cursor);
  const long archive = getParamAsInteger(parameters, cursor);
  const long label = getParamAsInteger(parameters, cursor);
  auto choose = [](long value, uint8_t &first, uint8_t &second) {
    first = value == 2;
    second = value == 1;
  };
  // Both halves of a pair are assigned each time, so whatever the switches had set for them is
  // lost. Creator, type and comment keep the values taken from the switches.
  choose(lock, request.lock, request.unlock);
  choose(visibility, request.hide, request.unhide);
  choose(archive, request.setArchive, request.resetArchive);
  request.setLabel = label != 0;
  // The list position is one above the label: 3 gives label 2, and 9 gives 8, which the caller
  // cuts to 7. For 0 the number is -1, but setLabel is then off and it goes unused.
  request.labelNumber = static_cast<int32_t>(std::max(-1L, std::min(label - 1, 8L)));
}

// Creator and type exclude each other because the call brings a single text, which can hold the
// code for only one of them.
bool contradicts(const FileAttributeRequest &request) {
  return (request.lock && request.unlock) || (request.setArchive && request.resetArchive) ||
         (request.hide && request.unhide) || (request.setCreator && request.setFileType);
}

} // namespace

int32_t getCatalogAttribute(CatalogAttribute attribute, const FileSpecRecord *record,
                            const tbx::DataVect &parameters, tbx::Data &result) {
  FSCatalogInfo info{};
  // One read fetches node flags and Finder information together, enough for lock, visibility and
  // label; the comment is fetched separately.
  if (OSErr error = FSGetCatalogInfo(&record->itemRef, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
                                     &info, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  const FileInfo finder = finderInfoOf(info);
  switch (attribute) {
  case CatalogAttribute::lock:
    setResultNumber((info.nodeFlags & kFSNodeLockedMask) ? 1 : 0, result);
    return 0;
  case CatalogAttribute::archive:
    setResultNumber(0, result);
    return 0;
  case CatalogAttribute::hidden:
    setResultNumber((finder.finderFlags & kIsInvisible) ? 1 : 0, result);
    return 0;
  case CatalogAttribute::label:
    // Flags of 0x400A give 0x000A after the mask and label 5 after the shift.
    setResultNumber((finder.finderFlags & kLabelMask) >> 1, result);
    return 0;
  case CatalogAttribute::finderComment: {
    tbx::TextUniquePtr comment;
    if (int32_t status = getFinderCommentText(&record->itemRef, *comment); status != 0)
      return status;
    setResultTextInLocaleOfFirst(*comment, parameters, result);
    return 0;
  }
  }
  return kParameterError;
}

// Lock and visibility are handled first and are written only if the item's present state differs
// from the wanted one. After them at most one of creator or type, comment and label is carried
// out, in that order, since each of these branches returns.
int32_t setCatalogAttributes(const FileAttributeRequest &request, const FileSpecRecord *record,
                             const tbx::Text &text) {
  const FSRef *item = &record->itemRef;
  FSCatalogInfo info{};
  if (OSErr error = FSGetCatalogInfo(item, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info,
                                     nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  int32_t status = 0;
  const bool locked = (info.nodeFlags & kFSNodeLockedMask) != 0;
  if ((request.lock && !locked) || (request.unlock && locked)) {
    // The test above lets only a needed change through, so flipping the bit gives the wanted state
    // for locking and unlocking alike.
    info.nodeFlags = static_cast<UInt16>(info.nodeFlags ^ kFSNodeLockedMask);
    status = FSSetCatalogInfo(item, kFSCatInfoNodeFlags, &info);
  }
  // Still judged from the first read, which holds good because the lock write touches the node
  // flags only.
  const bool hidden = (finderInfoOf(info).finderFlags & kIsInvisible) != 0;
  if ((request.hide && !hidden) || (request.unhide && hidden))
    status = setFinderFlagsAndNotify(item, request.hide != 0, kIsInvisible);
  if (request.setCreator || request.setFileType) {
    OSType code = 0;
    if (int32_t error = codeOfText(text, &code); error != 0)
      return error;
    // A failed lock or visibility change keeps the code from being written, though an invalid code
    // text is reported ahead of it.
    if (status != 0)
      return status;
    return rewriteFinderInfo(item, [&](FileInfo &finder) {
      (request.setCreator ? finder.fileCreator : finder.fileType) = code;
    });
  }
  if (request.setComment) {
    CFStringRef comment = nullptr;
    if (int32_t error = textToCFString(text, &comment); error != 0)
      return error;
    const int32_t error = setFinderCommentByAppleEvent(item, comment, nullptr);
    // The string was handed over by textToCFString and is released here, after the Apple event
    // call has finished with it.
    CFRelease(comment);
    return error;
  }
  if (request.setLabel) {
    return rewriteFinderInfo(item, [&](FileInfo &finder) {
      // 0xFFF1 clears the three label bits and the doubled number fills them: flags 0x4002 with
      // label 5 become 0x4000, then 0x400A. The number must be within 0 to 7, as 8 would spill
      // into bit 4, which is no part of the label.
      finder.finderFlags =
          static_cast<UInt16>((finder.finderFlags & 0xFFF1) | (request.labelNumber * 2));
    });
  }
  return status;
}

int32_t getFileAttributeImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  FileSpecOwner item;
  int32_t status = kParameterError;
  if (parameters.Size() >= 2) {
    uint32_t cursor = 0;
    tbx::TextUniquePtr path;
    readSwitchesAndPath(parameters, switches, *path, &cursor);
    status = makeFileSpecFromPath(kPrefixFlags, *path, 0x10, false, &item.record);
  }
  // The position in this table decides the action. The first five entries are cast straight to
  // CatalogAttribute and must follow the order of that enum; 5 asks for the package flag and 6
  // whether the file is free.
  static const char *const kAttributeSwitches[] = {
      "-lockAttr",          "-archiveAttr",       "-hiddenAttr", "-labelNumAttr",
      "-findercommentAttr", "-PackageFolderAttr", "-IsFree"};
  int present = 0;
  int chosen = 0;
  for (int index = 0; index < 7; ++index) {
    if (hasSwitch(switches.data(), kAttributeSwitches[index])) {
      ++present;
      chosen = index;
    }
  }
  // Exactly one attribute switch is required. None or several give kParameterError, which also
  // replaces an error from the path lookup.
  if (present != 1)
    status = kParameterError;
  else if (status == 0 && chosen <= 4)
    status =
        getCatalogAttribute(static_cast<CatalogAttribute>(chosen), item.record, parameters, result);
  else if (status == 0 && chosen == 5) {
    int32_t flag = 0;
    status = packageFlag(item.record, &flag);
    if (status == 0)
      setResultNumber(flag, result);
  } else if (status == 0) {
    // The question whether an item is free is answered for files only; any other item is reported
    // as not found.
    if (specIsFile(item.record))
      setResultNumber(specIsFree(item.record) ? 1 : 0, result);
    else
      status = kFileNotFoundError;
  }
  // On success the result already holds the value, so only a failure may write to it here.
  if (status != 0)
    setResultErrorCode(status, result);
  return 0;
}

int32_t setFileAttributeImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  std::vector<char> switches;
  uint32_t cursor = 0;
  tbx::TextUniquePtr path, text;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  // The text stands before the step's four lists, so it has to be read first even when no switch
  // uses it.
  getParamAsText(parameters, *text, &cursor);
  FileAttributeRequest request;
  fillRequestFromSwitches(switches.data(), request);
  if (id == kSetFileAttributesStepId)
    fillRequestFromStep(parameters, &cursor, request);
  // The final limit for both sources of the number; the label bits written later rely on it.
  request.labelNumber = std::max(0, std::min(request.labelNumber, 7));
  FileSpecOwner item;
  int32_t status = kParameterError;
  // An empty path is not looked up at all and keeps the kParameterError set above.
  if (path->GetSize() > 0)
    status = makeFileSpecFromPath(kPrefixFlags, *path, 0x1, false, &item.record);
  // The contradiction check comes before the first write, so a refused request leaves the item
  // unchanged.
  if (status == 0)
    status =
        contradicts(request) ? kParameterError : setCatalogAttributes(request, item.record, *text);
  setStatusInLocaleOfFirst(status, parameters, result);
  return 0;
}

int32_t getFileCreatorTypeImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                               tbx::Data &result) {
  tbx::TextUniquePtr text;
  int32_t status = kParameterError;
  if (parameters.Size() >= 2) {
    std::vector<char> switches;
    uint32_t cursor = 0;
    tbx::TextUniquePtr path;
    readSwitchesAndPath(parameters, switches, *path, &cursor);
    FileSpecOwner item;
    status = makeFileSpecFromPath(kPrefixFlags, *path, 0, false, &item.record);
    uint8_t info[16] = {};
    if (status == 0)
      status = getSpecTypeCreator(item.record, info);
    if (status == 0) {
      FileInfo finder{};
      // The 16 bytes filled by the lookup have the size of a FileInfo and are copied into one to
      // get at the two codes by name.
      std::memcpy(&finder, info, sizeof finder);
      const OSType code = id == kGetFileCreatorId ? finder.fileCreator : finder.fileType;
      // Shifting puts the most significant byte first whatever the machine's byte order, the
      // reverse of codeOfText: 0x54455854 comes out as "TEXT".
      const uint8_t bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
      bytesToText(bytes, 4, *text, kEncodingMacRoman, false);
    }
  }
  setTextOrErrorResult(status, *text, parameters, result);
  return 0;
}

int32_t getExtensionImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  // With too few parameters the result is left untouched; no error code is set.
  if (parameters.Size() < 2)
    return 0;
  // Starts at the second parameter, since the switches have no effect on this function.
  uint32_t cursor = 1;
  tbx::TextUniquePtr path, extension, colon, slash;
  getParamAsText(parameters, *path, &cursor);
  copyFileExtension(*path, *extension);
  colon->Assign(":", tbx::kEncodingUTF8);
  slash->Assign("/", tbx::kEncodingUTF8);
  // A "." in a folder name, or a path ending with a separator, gives no extension.
  if (extension->Find(*colon, 0) != tbx::Text::npos ||
      extension->Find(*slash, 0) != tbx::Text::npos)
    extension->DeleteText(0, tbx::Text::npos);
  setResultText(*extension, result);
  return 0;
}

} // namespace varnel
