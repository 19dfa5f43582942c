// Metadata queries answered by a walk of their scope folders when they run.
#include "Metadata.h"

#include "FileManagerInternal.h"
#include "LaunchServices.h"
#include "MDQueryLanguage.h"

#include <CoreFoundation/CFRuntime.h>

#include <mutex>

// Answers metadata queries synchronously, by walking real folders instead of consulting an index.
// MDQueryCreate parses the text into a tree, MDQuerySetSearchScope supplies the folders, and
// MDQueryExecute then fills the result list that the count and index calls read, so a scope must
// be set before running. The walk turns each directory entry it considers into facts for
// queryMatches and keeps the matches as items holding only a path; attributes are worked out from
// that path on request. Query texts are also logged in a process-wide list guarded by a mutex.
const CFStringRef kMDItemPath = CFSTR("kMDItemPath");
const CFStringRef kMDItemFSName = CFSTR("kMDItemFSName");
const CFStringRef kMDItemContentType = CFSTR("kMDItemContentType");
const CFStringRef kMDItemFSInvisible = CFSTR("kMDItemFSInvisible");

namespace {

// Held by each caller of recordedTexts(), which does no locking itself.
std::mutex recordedTextsLock;
std::vector<std::string> &recordedTexts() {
  static std::vector<std::string> texts;
  return texts;
}

std::string utf8Of(CFStringRef string) {
  if (!string)
    return {};
  // The extra byte is for the terminating NUL that CFStringGetCString writes.
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<size_t>(capacity), '\0');
  if (!CFStringGetCString(string, bytes.data(), capacity, kCFStringEncodingUTF8))
    return {};
  // Cuts the worst-case buffer down to the text before its first NUL, so comparisons and path
  // joins see no padding.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

// The new string belongs to the caller, and MDItemCopyAttribute passes that ownership on.
CFStringRef stringOf(const std::string &utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

CFTypeID itemTypeID() {
  static const CFTypeID id = CFRuntimeRegisterTypeID();
  return id;
}
CFTypeID queryTypeID() {
  static const CFTypeID id = CFRuntimeRegisterTypeID();
  return id;
}

} // namespace

struct __MDItem : CFRuntimeBase {
  explicit __MDItem(std::string itemPath) : path(std::move(itemPath)) {}
  CFTypeID typeID() const override { return itemTypeID(); }
  std::string path;
};

struct __MDQuery : CFRuntimeBase {
  explicit __MDQuery(tbxmetadata::ParsedQuery parsed) : query(std::move(parsed)) {}
  ~__MDQuery() override { clearResults(); }
  CFTypeID typeID() const override { return queryTypeID(); }

  // Runs both before a new execution and on destruction. Item pointers obtained from this query
  // and not retained must not be used afterwards.
  void clearResults() {
    for (__MDItem *item : results)
      item->release();
    results.clear();
  }

  // Depth-first: an entry is tested before its children. A folder that cannot be listed adds
  // nothing and stops neither the rest of the walk nor the query.
  void walk(const std::string &folder) {
    std::vector<std::string> names;
    if (tbxfiles::readSortedEntries(folder, &names) != 0)
      return;
    for (const std::string &name : names) {
      const std::string path = tbxfiles::childPath(folder, name);
      struct stat status {};
      LSItemInfoFlags flags = 0;
      if (lstat(path.c_str(), &status) != 0 ||
          TBXCopyItemInfoForPath(path.c_str(), &flags) != noErr)
        continue;
      const bool invisible = (flags & kLSItemInfoIsInvisible) != 0;
      // Skipping here also skips the descent, so everything below an invisible folder stays out
      // unless the query mentions invisibility.
      if (invisible && !query.namesInvisible)
        continue;
      tbxmetadata::ItemFacts facts;
      HFSUniStr255 uniName{};
      tbxfiles::uniNameOf(name, &uniName);
      facts.name.assign(reinterpret_cast<const char16_t *>(uniName.unicode), uniName.length);
      // A package is not a folder to the query, yet the walk still descends into it: "Foo.app"
      // fails a public.folder test while its contents are tested as usual.
      facts.isFolder = S_ISDIR(status.st_mode) && !(flags & kLSItemInfoIsPackage);
      facts.invisible = invisible;
      if (tbxmetadata::queryMatches(*query.root, facts))
        results.push_back(new __MDItem(path));
      // The mode comes from lstat, so a symbolic link to a folder is not entered and cannot lead
      // the walk into a loop.
      if (S_ISDIR(status.st_mode))
        walk(path);
    }
  }

  tbxmetadata::ParsedQuery query;
  std::vector<std::string> scope;
  std::vector<__MDItem *> results;
};

MDQueryRef MDQueryCreate(CFAllocatorRef, CFStringRef queryString, CFArrayRef, CFArrayRef) {
  if (!queryString)
    return nullptr;
  {
    // Recorded before parsing, so refused texts are logged too. The block ends the lock before the
    // parser runs.
    std::lock_guard<std::mutex> guard(recordedTextsLock);
    recordedTexts().push_back(utf8Of(queryString));
  }
  std::u16string text(static_cast<size_t>(CFStringGetLength(queryString)), u'\0');
  CFStringGetCharacters(queryString, CFRangeMake(0, static_cast<CFIndex>(text.size())),
                        reinterpret_cast<UniChar *>(text.data()));
  std::optional<tbxmetadata::ParsedQuery> parsed = tbxmetadata::parseQuery(text);
  if (!parsed)
    return nullptr;
  return new __MDQuery(std::move(*parsed));
}

void MDQuerySetSearchScope(MDQueryRef query, CFArrayRef scopeDirectories, OptionBits) {
  if (!query)
    return;
  // Replaces the earlier scope. A null array leaves it empty, which makes MDQueryExecute return
  // false.
  query->scope.clear();
  if (!scopeDirectories)
    return;
  for (CFIndex index = 0; index < CFArrayGetCount(scopeDirectories); ++index) {
    CFTypeRef entry = CFArrayGetValueAtIndex(scopeDirectories, index);
    std::string path;
    if (CFGetTypeID(entry) == CFURLGetTypeID()) {
      CFStringRef posix =
          CFURLCopyFileSystemPath(static_cast<CFURLRef>(entry), kCFURLPOSIXPathStyle);
      path = utf8Of(posix);
      if (posix)
        CFRelease(posix);
    } else if (CFGetTypeID(entry) == CFStringGetTypeID()) {
      path = utf8Of(static_cast<CFStringRef>(entry));
    }
    // Entries that are neither URLs nor strings leave the path empty and are dropped here.
    if (!path.empty())
      query->scope.push_back(path);
  }
}

Boolean MDQueryExecute(MDQueryRef query, CFOptionFlags) {
  if (!query || query->scope.empty())
    return false;
  // A repeated run starts afresh instead of appending. Folders are walked independently, so
  // overlapping scopes list the same path more than once.
  query->clearResults();
  for (const std::string &folder : query->scope)
    query->walk(folder);
  return true;
}

CFIndex MDQueryGetResultCount(MDQueryRef query) {
  return query ? static_cast<CFIndex>(query->results.size()) : 0;
}

const void *MDQueryGetResultAtIndex(MDQueryRef query, CFIndex index) {
  if (!query || index < 0 || static_cast<size_t>(index) >= query->results.size())
    return nullptr;
  // Handed out without a retain; the query keeps its own reference.
  return query->results[static_cast<size_t>(index)];
}

CFTypeRef MDItemCopyAttribute(MDItemRef item, CFStringRef name) {
  if (!item || !name)
    return nullptr;
  if (CFEqual(name, kMDItemPath))
    return stringOf(item->path);
  if (CFEqual(name, kMDItemFSName))
    return stringOf(tbxfiles::lastComponentOf(item->path));
  return nullptr;
}

std::vector<std::string> TBXMDQueryCopyRecordedTexts() {
  std::lock_guard<std::mutex> guard(recordedTextsLock);
  // The copy is made before the guard is released, so the caller can read it without the lock.
  return recordedTexts();
}

void TBXMDQueryClearRecordedTexts() {
  std::lock_guard<std::mutex> guard(recordedTextsLock);
  recordedTexts().clear();
}
