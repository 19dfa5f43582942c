// Listing a folder: the switches of VnFile_ListFolder, the batches of catalogue entries and the
// lines written for them, depth first.
#include "fileplugin/operations/folders/ListFolder.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/VolumePaths.h"
#include "fileplugin/operations/folders/CatalogueSearch.h"

#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

constexpr ItemCount kEntriesPerBatch = 500;
constexpr int32_t kFolderPrefixFlags = kOneLinePrefixes | kAllowSeveralLines;
constexpr uint32_t kMaximumNameBytes = 255;
// The room the HFS path of a catalogue hit may take.
constexpr uint32_t kMaximumHfsPathBytes = 5000;

// Frees a record on every way out.
struct RecordHolder {
  FileSpecRecord *record = nullptr;
  ~RecordHolder() { disposeFileSpec(&record); }
};

// One batch of kept entries: references, names and whether each is a folder.
struct EntryBatch {
  std::vector<FSRef> refs = std::vector<FSRef>(kEntriesPerBatch);
  std::vector<HFSUniStr255> names = std::vector<HFSUniStr255>(kEntriesPerBatch);
  std::vector<uint8_t> isFolder = std::vector<uint8_t>(kEntriesPerBatch);
  ItemCount count = 0;
};

// Reads one folder batch by batch through its own flat iterator, closed when it goes.
class FolderBatchReader {
public:
  explicit FolderBatchReader(const FSRef *folder) : folder_(folder) {}
  ~FolderBatchReader() { close(); }
  FolderBatchReader(const FolderBatchReader &) = delete;
  FolderBatchReader &operator=(const FolderBatchReader &) = delete;

  // 0 while entries may follow, -43 once the folder is exhausted, else the failure.
  int32_t next(EntryBatch &batch, const FolderListOptions &options) {
    batch.count = 0;
    if (iterator_ == nullptr) {
      bool isFolder = false;
      if (refIsFolder(folder_, &isFolder) != 0 || !isFolder)
        return kDirectoryNotFoundError;
      if (OSErr error = FSOpenIterator(folder_, kFSIterateFlat, &iterator_); error != noErr) {
        iterator_ = nullptr;
        return error;
      }
    }
    ItemCount count = 0;
    const OSErr error = FSGetCatalogInfoBulk(iterator_, kEntriesPerBatch, &count, nullptr,
                                             kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
                                             infos_.data(), refs_.data(), nullptr, names_.data());
    if (error != noErr && error != errFSNoMoreItems) {
      close();
      return error;
    }
    for (ItemCount index = 0; index < count; ++index) {
      const bool folder = (infos_[index].nodeFlags & kFSNodeIsDirectoryMask) != 0;
      if (!kept(infos_[index], names_[index], folder, options))
        continue;
      batch.refs[batch.count] = refs_[index];
      batch.names[batch.count] = names_[index];
      batch.isFolder[batch.count] = folder ? 1 : 0;
      ++batch.count;
    }
    if (error == errFSNoMoreItems) {
      const OSErr closed = close();
      return closed != noErr ? closed : kFileNotFoundError;
    }
    return 0;
  }

private:
  static bool kept(const FSCatalogInfo &info, const HFSUniStr255 &name, bool folder,
                   const FolderListOptions &options) {
    FileInfo finder{};
    std::memcpy(&finder, info.finderInfo, sizeof finder);
    const bool alias = (finder.finderFlags & kIsAlias) != 0;
    if (alias && !options.showAliases)
      return false;
    if (!options.showInvisibles &&
        ((finder.finderFlags & kIsInvisible) != 0 || (name.length > 0 && name.unicode[0] == '.')))
      return false;
    return folder ? options.listFolders || options.recursive : options.listFiles;
  }

  OSErr close() {
    OSErr error = noErr;
    if (iterator_ != nullptr)
      error = FSCloseIterator(iterator_);
    iterator_ = nullptr;
    return error;
  }

  const FSRef *folder_;
  FSIterator iterator_ = nullptr;
  std::vector<FSCatalogInfo> infos_ = std::vector<FSCatalogInfo>(kEntriesPerBatch);
  std::vector<FSRef> refs_ = std::vector<FSRef>(kEntriesPerBatch);
  std::vector<HFSUniStr255> names_ = std::vector<HFSUniStr255>(kEntriesPerBatch);
};

// The name as UTF-8 of at most 255 bytes ("^" for what cannot be converted), "/" as "%2F" when
// asked; -4238 when nothing could be converted.
int32_t nameBytes(const HFSUniStr255 &name, bool encodeSlashes, std::string *bytes) {
  bytes->clear();
  if (name.length == 0)
    return 0;
  CFStringRef string = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  if (string == nullptr)
    return kOutOfMemoryError;
  char buffer[kMaximumNameBytes + 1] = {};
  CFIndex used = 0;
  const CFIndex converted =
      CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), kCFStringEncodingUTF8,
                       '^', false, reinterpret_cast<UInt8 *>(buffer), kMaximumNameBytes, &used);
  CFRelease(string);
  if (converted == 0)
    return kVolumeNameConversionError;
  for (CFIndex index = 0; index < used; ++index) {
    if (encodeSlashes && buffer[index] == '/')
      bytes->append("%2F");
    else
      bytes->push_back(buffer[index]);
  }
  return 0;
}

void appendName(const std::string &bytes, tbx::Text &text) {
  const int32_t status = appendBytesWithEncoding(bytes.data(), static_cast<int64_t>(bytes.size()),
                                                 text, kEncodingUtf8);
  if (status == kConversionEmptyError || status == kInvalidUtf8Error)
    appendBytesWithEncoding(bytes.data(), static_cast<int64_t>(bytes.size()), text,
                            kEncodingMacRoman);
}

int32_t appendListEntry(const FolderListOptions &options, const HFSUniStr255 &name, bool isFolder,
                        tbx::Text &text) {
  if (!options.longNames)
    return kShortNamesError;
  std::string bytes;
  const int32_t status = nameBytes(name, options.encodeSlashes, &bytes);
  if (options.pathPrefix != nullptr)
    appendText(*options.pathPrefix, text);
  appendName(bytes, text);
  if (isFolder && options.folderSuffix != 0)
    appendByteAsChar(static_cast<uint8_t>(options.folderSuffix), text, kEncodingMacRoman);
  appendByteAsChar('\r', text, kEncodingMacRoman);
  return status;
}

int32_t makeSubfolderPrefix(const FolderListOptions &options, const HFSUniStr255 &name,
                            tbx::Text &prefix) {
  std::string bytes;
  if (int32_t status = nameBytes(name, options.encodeSlashes, &bytes); status != 0)
    return status;
  if (options.pathPrefix != nullptr)
    copyText(*options.pathPrefix, prefix);
  appendName(bytes, prefix);
  appendByteAsChar('/', prefix, kEncodingMacRoman);
  return 0;
}

bool isPackage(const FSRef *folder) {
  LSItemInfoRecord info{};
  return LSCopyItemInfoForRef(folder, kLSRequestBasicFlagsOnly, &info) == noErr &&
         (info.flags & kLSItemInfoIsPackage) != 0;
}

// Finds a switch word anywhere in the switches, without regard to case.
int64_t switchPosition(const char *switches, const char *word) {
  return findBytes(switches, static_cast<int64_t>(std::strlen(switches)), word,
                   static_cast<int64_t>(std::strlen(word)), 0, 1, false);
}

int32_t listFolder(const tbx::DataVect &parameters, tbx::Text &listing) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  const bool returnAtEnd = hasSwitch(switches.data(), "-ReturnAtEnd");
  tbx::TextUniquePtr pathText;
  getParamAsText(parameters, *pathText, &cursor);
  RecordHolder folder;
  const int32_t made =
      makeFileSpecFromPath(kFolderPrefixFlags, *pathText, 0x1, true, &folder.record);
  // Taken as a folder path, a file or a missing item names nothing (-43): both are told apart
  // below.
  if (made != 0 && made != kFileNotFoundError)
    return made;
  if (made != 0 || !specIsFolder(folder.record)) {
    RecordHolder item;
    const int32_t status =
        makeFileSpecFromPath(kFolderPrefixFlags, *pathText, 0x1, false, &item.record);
    return status == 0 && specIsFile(item.record) ? errFSNotAFolder : kDirectoryNotFoundError;
  }
  FolderListOptions options;
  options.listFiles = hasSwitch(switches.data(), "files");
  const bool folderSuffix = hasSwitch(switches.data(), "-AddFolderSuffix");
  // "-AddFolderSuffix" alone does not ask for folders.
  if (const int64_t position = switchPosition(switches.data(), "-AddFolderSuffix"); position >= 0)
    std::memcpy(switches.data() + position + 4, "***", 3);
  options.listFolders = hasSwitch(switches.data(), "folders");
  options.showPointDirs = hasSwitch(switches.data(), "showpointdirs");
  options.showInvisibles = hasSwitch(switches.data(), "showinvisibles");
  options.showAliases =
      hasSwitch(switches.data(), "showaliases") || hasSwitch(switches.data(), "showshortcuts");
  options.longNames = !hasSwitch(switches.data(), "shortnames");
  options.recursive = hasSwitch(switches.data(), "-recursive");
  options.showPackageContents = hasSwitch(switches.data(), "-showpackagecontents");
  options.encodeSlashes = options.recursive && !hasSwitch(switches.data(), "-dontencodeslash");
  options.folderSuffix = folderSuffix ? '/' : 0;
  if (!options.listFiles && !options.listFolders)
    return kParameterError;
  tbx::TextUniquePtr prefix;
  options.pathPrefix = &*prefix;
  if (int32_t status = listFolderEntries(&folder.record->itemRef, 1, listing, options); status != 0)
    return status;
  if (!returnAtEnd)
    removeLastChars(listing, 1);
  return 0;
}

// Closes the catalogue search however the listing ends.
struct CatalogueSearchCloser {
  ~CatalogueSearchCloser() { closeCatalogueSearch(); }
};

// Mode 0: the hits of the catalogue search, each as its full HFS path.
int32_t listCatalogueHits(const FSRef *folder, tbx::Text &text, const FolderListOptions &options) {
  CatalogueSearchCloser closer;
  EntryBatch batch;
  int32_t searchStart = 1;
  std::vector<char> path(kMaximumHfsPathBytes + 1);
  for (;;) {
    const int32_t batchStatus =
        searchCatalogBatch(folder, batch.refs.data(), batch.names.data(), kEntriesPerBatch,
                           &batch.count, searchStart, options);
    searchStart += static_cast<int32_t>(batch.count) + 1;
    for (ItemCount index = 0; index < batch.count; ++index) {
      const HFSUniStr255 &name = batch.names[index];
      if (!options.showInvisibles && name.length > 0 && name.unicode[0] == '.')
        continue;
      if (!options.longNames)
        return kShortNamesError;
      uint32_t length = 0;
      if (refToHFSPath(&batch.refs[index], path.data(), kMaximumHfsPathBytes, &length) != 0)
        continue;
      appendName(std::string(path.data(), length), text);
      appendByteAsChar('\r', text, kEncodingMacRoman);
    }
    if (batchStatus == kFileNotFoundError)
      return 0;
    if (batchStatus != 0)
      return batchStatus;
  }
}

} // namespace

int32_t listFolderEntries(const FSRef *folder, int32_t, tbx::Text &text,
                          FolderListOptions options) {
  if (options.listMode == kListModeObsolete)
    return kShortNamesError;
  if (options.listMode == kListModeCatalogueSearch)
    return listCatalogueHits(folder, text, options);
  FolderBatchReader reader(folder);
  EntryBatch batch;
  for (;;) {
    const int32_t batchStatus = reader.next(batch, options);
    for (ItemCount index = 0; index < batch.count; ++index) {
      const bool isFolder = batch.isFolder[index] != 0;
      // With only files asked for, a folder gets no line of its own; its contents still do.
      if (!(isFolder && !options.listFolders && options.recursive))
        if (int32_t status = appendListEntry(options, batch.names[index], isFolder, text);
            status != 0)
          return status;
      if (!options.recursive || !isFolder)
        continue;
      if (!options.showPackageContents && isPackage(&batch.refs[index]))
        continue;
      tbx::TextUniquePtr prefix;
      if (int32_t status = makeSubfolderPrefix(options, batch.names[index], *prefix); status != 0)
        return status;
      FolderListOptions deeper = options;
      deeper.pathPrefix = &*prefix;
      const int32_t status = listFolderEntries(&batch.refs[index], 1, text, deeper);
      // A subfolder that may not be read is left out; the rest is still listed.
      if (status != 0 && status != afpAccessDenied)
        return status;
    }
    if (batchStatus == kFileNotFoundError)
      return 0;
    if (batchStatus != 0)
      return batchStatus;
  }
}

int32_t listFolderImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  tbx::TextUniquePtr listing;
  const int32_t status = listFolder(parameters, *listing);
  if (status != 0)
    errorCodeToText(status, *listing);
  setResultTextInLocaleOfFirst(*listing, parameters, result);
  return 0;
}

} // namespace varnel
