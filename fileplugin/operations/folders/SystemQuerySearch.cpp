// Searching a folder tree by name through Foundation's enumerator or a metadata query.
#include "fileplugin/operations/folders/SystemQuerySearch.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/folders/ListingEscapes.h"

#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>

#include <iterator>
#include <string>

namespace varnel {

namespace {

// Converts the folder and the search name for the system frameworks, gathers hits in one mutable
// string and copies that to the host text only on success. With "-Exhaustive" the folder tree is
// walked and each item is tested here; otherwise the metadata index does the matching and only
// aliases are filtered afterwards. Both routes write hits through the same line writer, so their
// results have one format. An item that cannot be turned into a path is passed over without ending
// the search.
constexpr UniChar kCarriageReturn = '\r';

// runSpotlightSearch fills this by position, so the order of the members has to match the order of
// its switch tests.
struct Switches {
  bool exhaustive, exactName, files, folders, showInvisibles, showAliases;
};

// A failed lookup, a missing value and a value that is not a boolean all give false. An item whose
// properties cannot be read therefore counts as a visible file that is no alias.
bool resourceIsTrue(CFURLRef url, CFStringRef key) {
  NSRef<CFTypeRef> value;
  return NSURL::getResourceValue(url, &value, key, nullptr) && value &&
         CFGetTypeID(value.get()) == CFBooleanGetTypeID() &&
         CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
}

// The hit's HFS path, ":" after a folder, and a CR; a carriage return or line feed of a name is
// escaped as a listing escapes it, so that one hit never reads as several.
void appendHitLine(CFURLRef url, bool isFolder, CFMutableStringRef out) {
  CFStringRef hfsPath = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  if (hfsPath == nullptr)
    return;
  std::u16string units(static_cast<std::size_t>(CFStringGetLength(hfsPath)), u'\0');
  CFStringGetCharacters(hfsPath, CFRangeMake(0, CFStringGetLength(hfsPath)),
                        reinterpret_cast<UniChar *>(units.data()));
  CFRelease(hfsPath);
  std::u16string line;
  // Slashes stay as they are, since the separator of an HFS path is ":". A carriage return in a
  // name "a, CR, b" gives "a%0Db", while a name that really reads "a%0Db" gives "a%250Db", so the
  // two stay apart.
  appendEscapedListingText(units, false, line);
  if (isFolder)
    line.push_back(u':');
  line.push_back(kCarriageReturn);
  CFStringAppendCharacters(out, reinterpret_cast<const UniChar *>(line.data()),
                           static_cast<CFIndex>(line.size()));
}

// The search name when it is all ASCII (empty otherwise): then a name holding only ASCII is
// compared byte by byte, with the same answer as the full case-insensitive search.
std::string asciiOf(CFStringRef text) {
  const CFIndex length = CFStringGetLength(text);
  std::string ascii(static_cast<size_t>(length), '\0');
  for (CFIndex index = 0; index < length; ++index) {
    const UniChar unit = CFStringGetCharacterAtIndex(text, index);
    // The empty string tells containsIgnoringCase to leave the short cut; an empty search name has
    // the same effect.
    if (unit >= 0x80)
      return {};
    ascii[static_cast<size_t>(index)] = static_cast<char>(unit);
  }
  return ascii;
}

char lowerAscii(UniChar unit) {
  return static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
}

// Whether the name holds the search name, without regard to case.
bool containsIgnoringCase(CFStringRef name, CFStringRef searchName,
                          const std::string &asciiSearchName) {
  const CFIndex length = CFStringGetLength(name);
  UniChar units[256];
  // A name longer than 256 units does not fit the buffer and takes the full search at the end.
  if (!asciiSearchName.empty() && length <= static_cast<CFIndex>(std::size(units))) {
    CFStringGetCharacters(name, CFRangeMake(0, length), units);
    bool ascii = true;
    for (CFIndex index = 0; index < length && ascii; ++index)
      ascii = units[index] < 0x80;
    if (ascii) {
      const auto wanted = static_cast<CFIndex>(asciiSearchName.size());
      // The bound keeps start + matched inside the name, and a search name longer than the name
      // gives no round at all. For "port" in "Report.txt" the starts run from 0 to 6, and the
      // match is found at 2.
      for (CFIndex start = 0; start + wanted <= length; ++start) {
        CFIndex matched = 0;
        while (matched < wanted &&
               lowerAscii(units[start + matched]) == lowerAscii(asciiSearchName[matched]))
          ++matched;
        if (matched == wanted)
          return true;
      }
      return false;
    }
  }
  return NSString::rangeOfString(name, searchName, NSCaseInsensitiveSearch).location !=
         static_cast<CFIndex>(NSNotFound);
}

void enumerate(CFURLRef folder, CFStringRef searchName, const Switches &switches,
               CFMutableStringRef out) {
  const std::string asciiSearchName = asciiOf(searchName);
  NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
  // Handed to the enumerator so that it can fetch these properties along with the items, sparing a
  // separate lookup for each question asked in the loop.
  const CFStringRef keyValues[] = {NSURLIsDirectoryKey, NSURLIsPackageKey, NSURLIsHiddenKey,
                                   NSURLIsAliasFileKey};
  NSRef<CFArrayRef> keys = NSRef<CFArrayRef>::adopt(
      CFArrayCreate(nullptr, reinterpret_cast<const void **>(const_cast<CFStringRef *>(keyValues)),
                    std::size(keyValues), &kCFTypeArrayCallBacks));
  // Hidden items are left out here rather than by the enumerator, so that only the folders it
  // must not enter and the names that match are asked whether they are hidden.
  NSRef<NSDirectoryEnumerator *> enumerator =
      manager->enumeratorAtURL(folder, keys.get(), NSDirectoryEnumerationSkipsPackageDescendants,
                               [](CFURLRef, CFErrorRef) { return YES; });
  // The error handler above answers YES, so the walk goes on past an item it cannot read. Without
  // an enumerator there are simply no hits, and the search still returns 0.
  if (!enumerator)
    return;
  while (NSRef<CFURLRef> item = enumerator->nextObject()) {
    const bool isFolder = resourceIsTrue(item.get(), NSURLIsDirectoryKey);
    // This has to come before the name test: a hidden folder whose name does not match would
    // otherwise be left by that test with its contents still to be walked.
    if (isFolder && !switches.showInvisibles && resourceIsTrue(item.get(), NSURLIsHiddenKey)) {
      enumerator->skipDescendants();
      continue;
    }
    NSRef<CFStringRef> name = NSURL::lastPathComponent(item.get());
    // A file whose name does not match is dropped here, before any question about hidden or alias
    // state is spent on it.
    if (!containsIgnoringCase(name.get(), searchName, asciiSearchName))
      continue;
    if (isFolder ? !switches.folders : !switches.files)
      continue;
    // The exact comparison ignores case as well. It can follow the containment test because a name
    // equal to the search name also contains it.
    if (switches.exactName &&
        NSString::caseInsensitiveCompare(name.get(), searchName) != kCFCompareEqualTo)
      continue;
    // Hidden folders are already gone at this point, so this catches hidden files.
    if (!switches.showInvisibles && resourceIsTrue(item.get(), NSURLIsHiddenKey))
      continue;
    if (!switches.showAliases && resourceIsTrue(item.get(), NSURLIsAliasFileKey))
      continue;
    appendHitLine(item.get(), isFolder, out);
  }
}

int32_t runQuery(CFURLRef folder, CFStringRef searchName, const Switches &switches,
                 CFMutableStringRef out) {
  const CFStringRef wildcard = switches.exactName ? CFSTR("") : CFSTR("*");
  CFStringRef clause = CFSTR("");
  if (switches.showInvisibles)
    clause = CFSTR("&&(kMDItemFSInvisible=1||kMDItemFSInvisible=0)");
  else if (switches.folders && !switches.files)
    clause = CFSTR("&& kMDItemContentType=='public.folder'");
  else if (switches.files && !switches.folders)
    clause = CFSTR("&& kMDItemContentType!='public.folder'");
  // The value is placed between single quotes in the query, so it must be escaped first.
  NSRef<CFStringRef> value = NSRef<CFStringRef>::adopt(newEscapedQueryValue(searchName));
  // A search for "port" that is not exact gives kMDItemFSName == '*port*'cd. The letters c and d
  // make the match ignore case and diacritics, so "resume" also finds "résumé", while the
  // enumeration ignores case only.
  NSRef<CFStringRef> queryText = NSRef<CFStringRef>::adopt(
      CFStringCreateWithFormat(nullptr, nullptr, CFSTR("(kMDItemFSName == '%@%@%@'%@) %@"),
                               wildcard, value.get(), wildcard, CFSTR("cd"), clause));
  NSRef<MDQueryRef> query =
      NSRef<MDQueryRef>::adopt(MDQueryCreate(nullptr, queryText.get(), nullptr, nullptr));
  // No query object comes back when the query text cannot be parsed.
  if (!query)
    return kParameterError;
  NSRef<CFArrayRef> scope = NSRef<CFArrayRef>::adopt(
      CFArrayCreate(nullptr, reinterpret_cast<const void **>(&folder), 1, &kCFTypeArrayCallBacks));
  MDQuerySetSearchScope(query.get(), scope.get(), 0);
  // Synchronous execution returns after the gathering has finished, so the count taken next covers
  // the whole result.
  MDQueryExecute(query.get(), kMDQuerySynchronous);
  const CFIndex count = MDQueryGetResultCount(query.get());
  for (CFIndex index = 0; index < count; ++index) {
    // The item still belongs to the query and is not released here; the path copied from it is
    // owned and is.
    auto item =
        static_cast<MDItemRef>(const_cast<void *>(MDQueryGetResultAtIndex(query.get(), index)));
    NSRef<CFStringRef> path =
        NSRef<CFStringRef>::adopt(static_cast<CFStringRef>(MDItemCopyAttribute(item, kMDItemPath)));
    if (!path)
      continue;
    // The true does not state the hit's kind, which is not known yet; the resource lookup below
    // decides whether the line gets a ":".
    NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(
        CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
    if (!url)
      continue;
    const bool isFolder = resourceIsTrue(url.get(), NSURLIsDirectoryKey);
    if (!switches.showAliases && resourceIsTrue(url.get(), NSURLIsAliasFileKey))
      continue;
    appendHitLine(url.get(), isFolder, out);
  }
  return 0;
}

} // namespace

CFStringRef newEscapedQueryValue(CFStringRef searchName) {
  // The caller owns the returned string and must release it. The search name must not be null.
  CFMutableStringRef escaped = CFStringCreateMutable(nullptr, 0);
  const CFIndex length = CFStringGetLength(searchName);
  for (CFIndex index = 0; index < length; ++index) {
    const UniChar unit = CFStringGetCharacterAtIndex(searchName, index);
    // Bob's* becomes Bob\'s\*. Unescaped, the quote would end the literal and the star would match
    // any run of characters; the backslash is escaped too, so that it stands for itself.
    if (unit == '\\' || unit == '\'' || unit == '*' || unit == '?') {
      const UniChar backslash = '\\';
      CFStringAppendCharacters(escaped, &backslash, 1);
    }
    CFStringAppendCharacters(escaped, &unit, 1);
  }
  return escaped;
}

int32_t runSpotlightSearch(const char *switches, CFStringRef posixPath, CFStringRef searchName,
                           CFMutableStringRef out) {
  if (posixPath == nullptr || searchName == nullptr || out == nullptr)
    return kParameterError;
  const Switches read{utf8ContainsIgnoringCase(switches, CFSTR("-Exhaustive")),
                      utf8ContainsIgnoringCase(switches, CFSTR("-ExactName")),
                      utf8ContainsIgnoringCase(switches, CFSTR("-Files")),
                      utf8ContainsIgnoringCase(switches, CFSTR("-Folders")),
                      utf8ContainsIgnoringCase(switches, CFSTR("-ShowInvisibles")),
                      utf8ContainsIgnoringCase(switches, CFSTR("-ShowAliases"))};
  NSRef<CFURLRef> folder = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, posixPath, kCFURLPOSIXPathStyle, true));
  if (!folder)
    return kOutOfMemoryError;
  // The enumeration has no status of its own, so finding nothing and finding something both return
  // 0.
  if (read.exhaustive) {
    enumerate(folder.get(), searchName, read, out);
    return 0;
  }
  return runQuery(folder.get(), searchName, read, out);
}

int32_t searchWithSystemQuery(const char *switches, const tbx::Text &folderPath,
                              const tbx::Text &searchName, tbx::Text &out) {
  FileSpecRecord *record = nullptr;
  // An empty folder path leaves the record null, and the search goes on to the path check in
  // runSpotlightSearch.
  if (folderPath.GetSize() > 0) {
    if (int32_t status = makeFileSpecFromPath(kOneLinePrefixes, folderPath, kMakePosixPathWhenFound,
                                              true, &record);
        status != 0) {
      disposeFileSpec(&record);
      return status;
    }
  }
  CFStringRef name = nullptr;
  int32_t status = textToCFString(searchName, &name);
  CFMutableStringRef hits = CFStringCreateMutable(nullptr, 0);
  // Each step runs only if the one before succeeded, and there is no early return from here on, so
  // the releases below are reached once on every path.
  if (status == 0)
    status = runSpotlightSearch(switches, getFileSpecPathString(record), name, hits);
  if (status == 0)
    status = cfStringToText(hits, out);
  CFRelease(hits);
  // CFRelease must not be given null, and the name is still null if its conversion failed.
  if (name != nullptr)
    CFRelease(name);
  disposeFileSpec(&record);
  return status;
}

} // namespace varnel
