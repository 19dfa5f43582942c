// The catalogue search over the File Manager's catalogue-search call, and the cut of its hits
// down to one folder by their HFS paths.
#include "fileplugin/operations/folders/CatalogueSearch.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/VolumePaths.h"
#include "fileplugin/operations/folders/ListingEscapes.h"

#include <cstring>
#include <string>

namespace varnel {

namespace {

// The one catalogue search of the plug-in; the host's single calling thread guarantees that only
// one runs at a time.
FSIterator gCatalogueIterator = nullptr;

// The number of units an HFSUniStr255 can hold; a longer name would overrun its array.
constexpr uint32_t kSearchNameUnits = 255;

// Goes from the folder to its volume and on to the volume's root, because the search covers the
// whole volume. An earlier search is closed first, as there is one iterator. An empty volume
// reports the same code as a finished search.
OSErr openSearchOnVolumeOf(const FSRef *folder) {
  closeCatalogueSearch();
  FSCatalogInfo info{};
  if (OSErr error = FSGetCatalogInfo(folder, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  FSRef root{};
  if (OSErr error =
          FSGetVolumeInfo(info.volume, 0, nullptr, kFSVolInfoNone, nullptr, nullptr, &root);
      error != noErr)
    return error;
  const OSErr error = FSOpenIterator(&root, kFSIterateSubtree, &gCatalogueIterator);
  if (error != noErr)
    gCatalogueIterator = nullptr;
  return error == errFSNoMoreItems ? static_cast<OSErr>(kFileNotFoundError) : error;
}

// The length-prefixed UTF-8 search name as UTF-16; false when it is no text. The whole name is
// kept: at most 255 bytes of UTF-8 never need more than 255 units.
bool searchNameUnits(const unsigned char *searchName, HFSUniStr255 *units) {
  units->length = 0;
  if (searchName == nullptr)
    return false;
  // The first byte counts bytes, not characters: 5 followed by "café" in UTF-8 gives 4 units.
  CFStringRef string =
      CFStringCreateWithBytes(nullptr, searchName + 1, searchName[0], kCFStringEncodingUTF8, false);
  if (string == nullptr)
    return false;
  const CFIndex length = CFStringGetLength(string);
  if (length > static_cast<CFIndex>(kSearchNameUnits)) {
    CFRelease(string);
    return false;
  }
  CFStringGetCharacters(string, CFRangeMake(0, length), units->unicode);
  units->length = static_cast<UInt16>(length);
  CFRelease(string);
  return true;
}

} // namespace

// Clearing the pointer matters as much as closing: a null iterator makes the next batch open a new
// search.
void closeCatalogueSearch() {
  if (gCatalogueIterator != nullptr)
    FSCloseIterator(gCatalogueIterator);
  gCatalogueIterator = nullptr;
}

int32_t searchCatalogBatch(const FSRef *folder, FSRef *refs, HFSUniStr255 *names,
                           ItemCount capacity, ItemCount *count, int32_t searchStart,
                           const FolderListOptions &options) {
  *count = 0;
  // A finished search has closed its iterator, so asking for another batch after the end starts
  // again from the beginning. The caller has to stop at the end code.
  if (searchStart == 1 || gCatalogueIterator == nullptr)
    if (OSErr error = openSearchOnVolumeOf(folder); error != noErr)
      return error;
  HFSUniStr255 name{};
  if (!searchNameUnits(options.searchName, &name))
    return kOutOfMemoryError;
  // An item matches when its bits under the mask equal the value. Files only: mask set, value 0,
  // so the directory bit must be clear. Folders only: both set. With both kinds or neither asked
  // for, the mask stays 0 and the bit is ignored.
  FSCatalogInfo values{};
  FSCatalogInfo masks{};
  if (options.listFiles && !options.listFolders) {
    masks.nodeFlags = kFSNodeIsDirectoryMask;
  } else if (options.listFolders && !options.listFiles) {
    values.nodeFlags = kFSNodeIsDirectoryMask;
    masks.nodeFlags = kFSNodeIsDirectoryMask;
  }
  FileInfo finderMask{};
  // The matching values stay 0, so a flag set in this mask must be clear in a hit: invisible items
  // or aliases drop out unless they are to be shown.
  if (!options.showInvisibles)
    finderMask.finderFlags |= kIsInvisible;
  if (!options.showAliases)
    finderMask.finderFlags |= kIsAlias;
  // The Finder flags lie at the same offset in file and folder information, so this one mask works
  // for both.
  std::memcpy(masks.finderInfo, &finderMask, sizeof finderMask);
  FSSearchParams search{};
  search.searchBits =
      (options.exactName ? fsSBFullName : fsSBPartialName) | fsSBFlAttrib | fsSBFlFndrInfo;
  search.searchNameLength = name.length;
  search.searchName = name.unicode;
  search.searchInfo1 = &values;
  search.searchInfo2 = &masks;
  FSCatalogBulkParam block{};
  block.iterator = gCatalogueIterator;
  block.maximumItems = capacity;
  block.refs = refs;
  block.names = names;
  block.searchParams = &search;
  // The last batch can bring hits together with the end status: 10 hits at a capacity of 100 give
  // count 10 and the end code. The caller must take the hits before it acts on the code.
  const OSErr status = PBCatalogSearchSync(&block);
  *count = status == noErr || status == errFSNoMoreItems ? block.actualItems : 0;
  // A catalogue that changed during the search keeps the iterator open, so a later batch can go
  // on, though this one reports no hits. Other errors and the end close it.
  if (status != noErr && status != catChangedErr)
    closeCatalogueSearch();
  return status == errFSNoMoreItems ? static_cast<int32_t>(kFileNotFoundError) : status;
}

// "Disk:" and "Disk" are volumes; "Disk:Docs:" is not, as a colon remains once the final one is
// gone.
bool hfsPathIsVolume(const tbx::Text &path) {
  tbx::TextUniquePtr bare;
  copyText(path, *bare);
  removeTrailingColon(*bare);
  return findLastColon(*bare) == kNotFound;
}

int32_t keepPathsInsideFolder(const FileSpecRecord *folder, tbx::Text &text) {
  if (text.GetSize() == 0)
    return 0;
  tbx::TextUniquePtr folderPath;
  if (int32_t status = fileSpecToHFSPathText(folder, *folderPath, true); status != 0)
    return status;
  if (hfsPathIsVolume(*folderPath))
    return 0;
  // The final colon keeps neighbours out: "Disk:Docs:" does not match a line beginning
  // "Disk:Docs2:".
  ensureTrailingColon(*folderPath);
  // The hits carry their names escaped, the folder's own among them.
  std::u16string folderUnits(folderPath->GetSize(), u'\0');
  folderPath->GetUnicode(folderUnits.data(), 0, folderPath->GetSize());
  std::u16string escapedFolder;
  appendEscapedListingText(folderUnits, false, escapedFolder);
  folderPath->AssignUnicodeWithLength(escapedFolder.data(),
                                      static_cast<uint32_t>(escapedFolder.size()));
  // The copy is eaten from the front while kept lines are appended to the emptied text. Every pass
  // removes at least one unit or leaves the loop, so it ends.
  tbx::TextUniquePtr work;
  copyText(text, *work);
  text.DeleteText(0, tbx::Text::npos);
  tbx::TextUniquePtr carriageReturn;
  const char16_t cr = u'\r';
  carriageReturn->AssignUnicodeWithLength(&cr, 1);
  while (work->GetSize() > 0) {
    const uint32_t found = findNthInText(*work, *folderPath, 0, 1, false);
    const uint32_t lineEnd = findNthInText(*work, *carriageReturn, 0, 1, true);
    // No occurrence is left, so the remaining lines all lie outside the folder and are dropped.
    if (found == kNotFound)
      break;
    if (found == 0) {
      // The line is kept with its carriage return; a last line without one is taken to the end of
      // the text.
      const uint32_t end = lineEnd == kNotFound ? work->GetSize() : lineEnd + 1;
      text.AppendText(*work, 0, end);
      work->DeleteText(0, end);
      continue;
    }
    // Drop everything before the line the occurrence starts; when it starts inside a line, that
    // line goes too.
    const uint32_t lineStart = [&] {
      uint32_t start = 0;
      for (uint32_t position = 0; position < found; ++position)
        if (getUniCharAt(*work, position) == u'\r')
          start = position + 1;
      return start;
    }();
    // In "Disk:Old:a", return, "Disk:Docs:b", the path "Disk:Docs:" is found at 11, where a line
    // starts. The 11 units before it go, and the next pass finds it at 0 and keeps the line.
    if (lineStart == found) {
      work->DeleteText(0, lineStart);
    } else {
      // The path inside a line is no match: in "Big Disk:Docs:c" it is found at 4 while the line
      // starts at 0, so everything through that line's return is deleted.
      const uint32_t end = findNthInText(*work, *carriageReturn, found, 1, true);
      work->DeleteText(0, end == kNotFound ? work->GetSize() : end + 1);
    }
  }
  return 0;
}

} // namespace varnel
