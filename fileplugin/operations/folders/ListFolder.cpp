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
#include "fileplugin/operations/folders/ListingEscapes.h"

#include <CoreServices/FolderWalk.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

constexpr ItemCount kEntriesPerBatch = 500;
constexpr int32_t kFolderPrefixFlags = kOneLinePrefixes | kAllowSeveralLines;
constexpr uint32_t kMaximumNameBytes = 255;
// The room the HFS path of a catalogue hit may take.
constexpr uint32_t kMaximumHfsPathBytes = 5000;

// One batch of kept entries: references, names and whether each is a folder. It holds only the
// entries kept, and of each name only its units, so a deep walk costs memory for what each level
// still has to list.
struct EntryBatch {
  std::vector<FSRef> refs;
  std::u16string nameUnits;          // the names one after the other
  std::vector<std::size_t> nameEnds; // where each name ends in nameUnits
  std::vector<uint8_t> isFolder;
  ItemCount count = 0;
  void clear() {
    refs.clear();
    nameUnits.clear();
    nameEnds.clear();
    isFolder.clear();
    count = 0;
  }
  void add(const FSRef &ref, const HFSUniStr255 &name, bool folder) {
    refs.push_back(ref);
    nameUnits.append(reinterpret_cast<const char16_t *>(name.unicode), name.length);
    nameEnds.push_back(nameUnits.size());
    isFolder.push_back(folder ? 1 : 0);
    ++count;
  }
  std::u16string_view name(ItemCount index) const {
    const std::size_t start = index == 0 ? 0 : nameEnds[index - 1];
    return std::u16string_view(nameUnits).substr(start, nameEnds[index] - start);
  }
};

// What one bulk call fills: one for the whole walk, so that no level of a deep walk keeps its own.
struct BulkScratch {
  std::vector<FSCatalogInfo> infos = std::vector<FSCatalogInfo>(kEntriesPerBatch);
  std::vector<FSRef> refs = std::vector<FSRef>(kEntriesPerBatch);
  std::vector<HFSUniStr255> names = std::vector<HFSUniStr255>(kEntriesPerBatch);
};

// The levels of a walk that keep their folder open while they list their last batch, so that the
// subfolders in it are reached through it rather than by their whole path; deeper levels let go
// of it first, so that a deep chain of folders does not hold a descriptor a level.
constexpr int kLevelsKeptOpen = 64;

// Reads one folder batch by batch through its own flat iterator, closed when it goes.
class FolderBatchReader {
public:
  FolderBatchReader(const FSRef *folder, bool keepOpenWhenExhausted)
      : folder_(folder), keepOpenWhenExhausted_(keepOpenWhenExhausted) {}
  ~FolderBatchReader() { close(); }
  FolderBatchReader(const FolderBatchReader &) = delete;
  FolderBatchReader &operator=(const FolderBatchReader &) = delete;

  // 0 while entries may follow, -43 once the folder is exhausted, else the failure. An exhausted
  // folder is closed at once (-43, or the failure to close it), unless it is kept open: then it
  // is closed by close(), which the caller calls once the batch is listed.
  int32_t next(EntryBatch &batch, const FolderListOptions &options, BulkScratch &scratch) {
    batch.clear();
    if (exhausted_)
      return kFileNotFoundError;
    if (iterator_ == nullptr) {
      // The iterator refuses what is not a folder, or no longer the item referenced.
      if (OSErr error = FSOpenIterator(folder_, kFSIterateFlat, &iterator_); error != noErr) {
        iterator_ = nullptr;
        return error == errFSNotAFolder || error == kFileNotFoundError || error == errFSBadFSRef
                   ? kDirectoryNotFoundError
                   : error;
      }
    }
    ItemCount count = 0;
    const OSErr error = FSGetCatalogInfoBulk(
        iterator_, kEntriesPerBatch, &count, nullptr, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
        scratch.infos.data(), scratch.refs.data(), nullptr, scratch.names.data());
    if (error != noErr && error != errFSNoMoreItems) {
      close();
      return error;
    }
    for (ItemCount index = 0; index < count; ++index) {
      const bool folder = (scratch.infos[index].nodeFlags & kFSNodeIsDirectoryMask) != 0;
      if (!kept(scratch.infos[index], scratch.names[index], folder, options))
        continue;
      batch.add(scratch.refs[index], scratch.names[index], folder);
    }
    if (error == errFSNoMoreItems) {
      exhausted_ = true;
      if (keepOpenWhenExhausted_)
        return kFileNotFoundError;
      const OSErr closed = close();
      return closed != noErr ? closed : kFileNotFoundError;
    }
    return 0;
  }

  OSErr close() {
    OSErr error = noErr;
    if (iterator_ != nullptr)
      error = FSCloseIterator(iterator_);
    iterator_ = nullptr;
    return error;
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

  const FSRef *folder_;
  bool keepOpenWhenExhausted_;
  FSIterator iterator_ = nullptr;
  bool exhausted_ = false;
};

// The listing as it grows, in UTF-16 units handed to the host's text a block at a time, and the
// relative path of the folder being listed, which each level extends by its name and takes back.
struct ListingBuffer {
  static constexpr std::size_t kBlockUnits = 64 * 1024;
  explicit ListingBuffer(tbx::Text &text) : text(text) {}
  ~ListingBuffer() { flush(); }
  void flush() {
    if (lines.empty())
      return;
    block->AssignUnicodeWithLength(lines.data(), static_cast<uint32_t>(lines.size()));
    text.AppendText(*block);
    lines.clear();
  }
  void flushWhenFull() {
    if (lines.size() >= kBlockUnits)
      flush();
  }
  tbx::Text &text;
  std::u16string lines;
  std::u16string prefix;
  tbx::TextUniquePtr block; // one for every flush: a fresh one would fault its pages in anew
};

// The name as it stands on a line of the listing: at most 255 bytes of its UTF-8 form (the
// characters that do not fit are dropped, one that has no UTF-8 form is "^"); a carriage return
// or line feed would end the line early and forge an entry, so they are written "%0D" and "%0A";
// "/" is written "%2F" when asked, and a "%" that would read as one of these escapes "%25".
// -4238 when nothing of a name could be converted.
int32_t appendNameUnits(std::u16string_view name, bool encodeSlashes, std::u16string &out) {
  // The units that fit, and whether any is a lone surrogate, which has no UTF-8 form.
  std::size_t bytes = 0, fitting = 0;
  bool loneSurrogate = false;
  while (fitting < name.size()) {
    const char16_t unit = name[fitting];
    std::size_t width = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3, units = 1;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit <= 0xDBFF && fitting + 1 < name.size() && name[fitting + 1] >= 0xDC00 &&
          name[fitting + 1] <= 0xDFFF) {
        width = 4;
        units = 2;
      } else {
        width = 1;
        loneSurrogate = true;
      }
    }
    if (bytes + width > kMaximumNameBytes)
      break;
    bytes += width;
    fitting += units;
  }
  if (fitting == 0 && !name.empty())
    return kVolumeNameConversionError;
  if (!loneSurrogate) {
    appendEscapedListingText(name.substr(0, fitting), encodeSlashes, out);
    return 0;
  }
  std::u16string converted(name.substr(0, fitting));
  for (std::size_t index = 0; index < converted.size(); ++index) {
    const char16_t unit = converted[index];
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < converted.size() &&
        converted[index + 1] >= 0xDC00 && converted[index + 1] <= 0xDFFF)
      ++index;
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      converted[index] = u'^';
  }
  appendEscapedListingText(converted, encodeSlashes, out);
  return 0;
}

int32_t appendListEntry(const FolderListOptions &options, std::u16string_view name, bool isFolder,
                        ListingBuffer &listing) {
  if (!options.longNames)
    return kShortNamesError;
  listing.lines.append(listing.prefix);
  const int32_t status = appendNameUnits(name, options.encodeSlashes, listing.lines);
  if (isFolder && options.folderSuffix != 0)
    listing.lines.push_back(static_cast<char16_t>(options.folderSuffix));
  listing.lines.push_back(u'\r');
  listing.flushWhenFull();
  return status;
}

// Appends the folder's name and "/" to the prefix; the caller takes them off again after the
// folder, so that one prefix serves the whole depth of the walk. -4238 when the name cannot be
// converted.
int32_t makeSubfolderPrefix(const FolderListOptions &options, std::u16string_view name,
                            std::u16string &prefix, std::size_t *appended) {
  const std::size_t before = prefix.size();
  if (int32_t status = appendNameUnits(name, options.encodeSlashes, prefix); status != 0) {
    prefix.resize(before);
    return status;
  }
  prefix.push_back(u'/');
  *appended = prefix.size() - before;
  return 0;
}

// A catalogue hit's HFS path as UTF-8, or as Mac Roman where it is not UTF-8.
void appendPathBytes(const std::string &bytes, tbx::Text &text) {
  const int32_t status = appendBytesWithEncoding(bytes.data(), static_cast<int64_t>(bytes.size()),
                                                 text, kEncodingUtf8);
  if (status == kConversionEmptyError || status == kInvalidUtf8Error)
    appendBytesWithEncoding(bytes.data(), static_cast<int64_t>(bytes.size()), text,
                            kEncodingMacRoman);
}

// A catalogue hit's HFS path on a line of its own, a carriage return or line feed of a name
// escaped as a listing escapes it.
void appendHitPath(const std::string &bytes, tbx::Text &text) {
  tbx::TextUniquePtr path;
  appendPathBytes(bytes, *path);
  std::u16string units(path->GetSize(), u'\0');
  if (!units.empty())
    path->GetUnicode(units.data(), 0, path->GetSize());
  std::u16string line;
  appendEscapedListingText(units, false, line);
  line.push_back(u'\r');
  tbx::TextUniquePtr block;
  block->AssignUnicodeWithLength(line.data(), static_cast<uint32_t>(line.size()));
  text.AppendText(*block);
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
  FileSpecOwner folder;
  const int32_t made =
      makeFileSpecFromPath(kFolderPrefixFlags, *pathText, 0x1, true, &folder.record);
  // Taken as a folder path, a file or a missing item names nothing (-43): both are told apart
  // below.
  if (made != 0 && made != kFileNotFoundError)
    return made;
  if (made != 0 || !specIsFolder(folder.record)) {
    FileSpecOwner item;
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
  std::vector<FSRef> refs(kEntriesPerBatch);
  std::vector<HFSUniStr255> names(kEntriesPerBatch);
  ItemCount count = 0;
  int32_t searchStart = 1;
  std::vector<char> path(kMaximumHfsPathBytes + 1);
  for (;;) {
    const int32_t batchStatus = searchCatalogBatch(folder, refs.data(), names.data(),
                                                   kEntriesPerBatch, &count, searchStart, options);
    searchStart += static_cast<int32_t>(count) + 1;
    for (ItemCount index = 0; index < count; ++index) {
      const HFSUniStr255 &name = names[index];
      if (!options.showInvisibles && name.length > 0 && name.unicode[0] == '.')
        continue;
      if (!options.longNames)
        return kShortNamesError;
      uint32_t length = 0;
      if (refToHFSPath(&refs[index], path.data(), kMaximumHfsPathBytes, &length) != 0)
        continue;
      appendHitPath(std::string(path.data(), length), text);
    }
    if (batchStatus == kFileNotFoundError)
      return 0;
    if (batchStatus != 0)
      return batchStatus;
  }
}

} // namespace

namespace {

// Mode 1: one folder's kept entries, each folder's contents right after its line.
int32_t listFolderLevel(const FSRef *folder, int depth, const FolderListOptions &options,
                        ListingBuffer &listing, BulkScratch &scratch) {
  FolderBatchReader reader(folder, depth < kLevelsKeptOpen);
  EntryBatch batch;
  for (;;) {
    const int32_t batchStatus = reader.next(batch, options, scratch);
    for (ItemCount index = 0; index < batch.count; ++index) {
      const bool isFolder = batch.isFolder[index] != 0;
      // With only files asked for, a folder gets no line of its own; its contents still do.
      if (!(isFolder && !options.listFolders && options.recursive))
        if (int32_t status = appendListEntry(options, batch.name(index), isFolder, listing);
            status != 0)
          return status;
      if (!options.recursive || !isFolder)
        continue;
      if (!options.showPackageContents && isPackage(&batch.refs[index]))
        continue;
      std::size_t appended = 0;
      if (int32_t status =
              makeSubfolderPrefix(options, batch.name(index), listing.prefix, &appended);
          status != 0)
        return status;
      const int32_t status =
          listFolderLevel(&batch.refs[index], depth + 1, options, listing, scratch);
      listing.prefix.resize(listing.prefix.size() - appended);
      // A subfolder that may not be read is left out; the rest is still listed.
      if (status != 0 && status != afpAccessDenied)
        return status;
    }
    if (batchStatus == kFileNotFoundError)
      return reader.close();
    if (batchStatus != 0)
      return batchStatus;
  }
}

std::u16string unitsOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

} // namespace

int32_t listFolderEntries(const FSRef *folder, int32_t, tbx::Text &text,
                          FolderListOptions options) {
  if (options.listMode == kListModeObsolete)
    return kShortNamesError;
  if (options.listMode == kListModeCatalogueSearch)
    return listCatalogueHits(folder, text, options);
  // Each level reaches its folder from the one above, kept by the walk, whatever its depth.
  const TBXFolderWalkScope walk;
  ListingBuffer listing(text);
  if (options.pathPrefix != nullptr)
    listing.prefix = unitsOf(*options.pathPrefix);
  BulkScratch scratch;
  return listFolderLevel(folder, 0, options, listing, scratch);
}

int32_t listFolderImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  tbx::TextUniquePtr listing;
  setTextOrErrorResult(listFolder(parameters, *listing), *listing, parameters, result);
  return 0;
}

} // namespace varnel
