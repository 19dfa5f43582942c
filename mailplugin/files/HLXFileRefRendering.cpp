// HLXFileRef rendered in its path styles, the mounted-volume list and its cache, the home
// folder, references from URLs and the existence test.
#include "mailplugin/files/HLXFileRef.h"

#include <Foundation/Foundation.h>

#include <atomic>
#include <ctime>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

std::atomic<uint32_t (*)()> volumeNamesClock{nullptr};

// The cache's expiry is counted in seconds since 1970 of the system clock, not of the local
// time: a clock set back an hour at the end of summer time would otherwise keep a list for an
// hour, and every process start would read the time-zone rules for it.
uint32_t secondsNow() {
  // Read once, so that the test and the call use the same pointer even if another thread changes
  // it between them.
  uint32_t (*clock)() = volumeNamesClock.load();
  return clock != nullptr ? clock() : static_cast<uint32_t>(std::time(nullptr));
}

void logLine(const ucstring &text) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__, text);
}

// Resolves ".." (with the item before it) and drops "~" items.
ucstringlist resolveHomeItems(const ucstringlist &items) {
  // From "Volumes", "Disk", "Users", "me", "~", "..", "x" it makes "Volumes", "Disk", "Users",
  // "x": the "~" is not pushed, so ".." removes the last item of the home folder.
  const ucstring dotDot = fileRefText("..");
  ucstringlist resolved;
  resolved.reserve(items.size());
  for (const ucstring &item : items) {
    if (item == dotDot) {
      if (!resolved.empty())
        resolved.pop_back();
    } else if (!fileRefIsHomeItem(item)) {
      resolved.push_back(item);
    }
  }
  return resolved;
}

// Appends the mounted volumes to the list; answers how many.
uint16_t enumerateVolumes(ucstringlist *entries) {
  NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
  NSRef<CFArrayRef> keys = NSArray::arrayWithObjects({NSURLVolumeNameKey, NSURLPathKey});
  NSRef<CFArrayRef> volumes =
      manager->mountedVolumeURLsIncludingResourceValuesForKeys(keys.get(), 0);
  uint16_t count = 0;
  const NSUInteger total = volumes ? NSArray::count(volumes.get()) : 0;
  // Stops at 65534, so that with the boot volume's entry the list's size, 65535, still fits the
  // uint16_t that volumeNames returns.
  for (NSUInteger index = 0; index < total && count < UINT16_MAX - 1; ++index) {
    CFURLRef url = static_cast<CFURLRef>(NSArray::objectAtIndex(volumes.get(), index));
    NSRef<CFTypeRef> name;
    NSRef<CFTypeRef> mountPoint;
    NSRef<CFErrorRef> error;
    if (!NSURL::getResourceValue(url, &name, NSURLVolumeNameKey, &error) || !name) {
      logLine(fileRefText("Error getting volume name: ") +
              (error ? ucstringFromCFStringRef(NSError::localizedDescription(error.get()).get())
                     : ucstring()));
      continue;
    }
    if (!NSURL::getResourceValue(url, &mountPoint, NSURLPathKey, &error) || !mountPoint) {
      logLine(fileRefText("Error getting volume mount point: ") +
              (error ? ucstringFromCFStringRef(NSError::localizedDescription(error.get()).get())
                     : ucstring()));
      continue;
    }
    entries->push_back(ucstringFromCFStringRef(static_cast<CFStringRef>(name.get())) +
                       fileRefText("=") +
                       ucstringFromCFStringRef(static_cast<CFStringRef>(mountPoint.get())));
    ++count;
  }
  return count;
}

// The mount point of a volume entry; the exact name first, then the comparison parsing uses,
// so that a volume typed in other letter case still finds its mount point.
bool findMountPoint(const ucstringlist &volumes, const ucstring &volume, ucstring *mountPoint) {
  // True with an empty mountPoint is a valid answer: the boot volume's entry "Disk=" has none, and
  // its paths then begin directly with "/". When the answer is false, mountPoint is left as it
  // was.
  auto entry = stringlistIterOfName(volumes, volume, '=', true);
  if (entry == volumes.end()) {
    for (entry = volumes.begin(); entry != volumes.end(); ++entry) {
      if (stringNormalizeUnicodeUpperCaseCompare(stringName(*entry, '='), volume))
        break;
    }
  }
  if (entry == volumes.end())
    return false;
  *mountPoint = stringValue(*entry, '=');
  return true;
}

} // namespace

void HLXFileRef::setVolumeNamesClock(uint32_t (*clock)()) {
  volumeNamesClock = clock;
}

// Works on a copy of the items: a root part by style, then the rest joined with "/". Escapes are
// decoded last, so a decoded character is not taken for a separator. An empty volume list just
// skips the volume step. An undefined reference gives an empty text, while a defined one without
// items gives "/" in the styles that are rendered.
ucstring HLXFileRef::pathAsString(HLXFileRefPathStyle style, bool withLast) const {
  if (!defined())
    return ucstring();
  ucstringlist volumes;
  volumeNames(&volumes);
  const ucstring slash = fileRefText("/");
  ucstringlist items = pathList();
  size_t end = items.size();
  if (!withLast && end > 0)
    --end;
  size_t position = 0;
  ucstring result;

  switch (style) {
  case pathStyleStored:
    // The form parsePath reads back: no escape is decoded and no mount point looked up, so
    // "Volumes", "Disk", "a" gives "/Volumes/Disk/a".
    if (!items.empty() && fileRefIsHomeItem(items.front())) {
      result = fileRefText("~");
      position = 1;
    }
    for (; position < end; ++position)
      result += slash + items[position];
    if (result.empty())
      result = slash;
    return result;

  case pathStylePOSIX:
    // "Network", "srv", "share" gives "/srv/share"; position 2 then passes the two items already
    // dealt with.
    if (!items.empty() && fileRefIsNetworkItem(items.front())) {
      result = slash;
      if (items.size() > 1)
        result += items[1];
      position = 2;
    } else if (!items.empty() && fileRefIsHomeItem(items.front())) {
      ucstringlist working;
      getUserPath(&working);
      working.insert(working.end(), items.begin(), items.end());
      // The home folder comes first and the stored items after it, so that ".." can climb out of
      // it. The list is new, so the end is worked out again, and here the last item is left off
      // after ".." is resolved.
      items = resolveHomeItems(working);
      end = items.size();
      if (!withLast && end > 0)
        --end;
    }
    if (!volumes.empty() && position < items.size() && !fileRefIsNetworkItem(items.front())) {
      if (fileRefIsVolumesItem(items[position]))
        ++position;
      if (position < items.size()) {
        ucstring mountPoint;
        // A volume mounted at "/Volumes/Backup 1" gives that path; the boot volume gives nothing,
        // so "Volumes", "Disk", "Users" becomes "/Users". A volume that is not in the list is
        // still written, under "/Volumes/".
        if (findMountPoint(volumes, items[position], &mountPoint))
          result = mountPoint;
        else
          result = fileRefText("/Volumes/") + items[position];
        ++position;
      }
    }
    for (; position < end; ++position)
      result += slash + items[position];
    if (result.empty())
      result = slash;
    decodeSlashes(&result, pathStylePOSIX);
    return result;

  case pathStyleWindows:
    logLine(fileRefText("HLXFileRef::pathAsString: Cannot return Windows style paths on Mac."));
    return ucstring();

  case pathStyleHost:
    if (end > 0 && fileRefIsNetworkItem(items.front())) {
      result = slash;
      if (end > 1)
        result += items[1];
      position = 2;
    } else if (!items.empty() && fileRefIsHomeItem(items.front())) {
      ucstringlist working;
      getUserPath(&working);
      working.insert(working.end(), items.begin(), items.begin() + static_cast<long>(end));
      items = resolveHomeItems(working);
      end = items.size();
    }
    if (!volumes.empty() && position < end && !fileRefIsNetworkItem(items.front())) {
      if (fileRefIsVolumesItem(items[position]))
        ++position;
      // A volume that is the last item of a shortened range is written too, so that the folder
      // part of a file directly in a volume's root still names the volume.
      if (position < end &&
          stringlistIterOfName(volumes, items[position], '=', true) != volumes.end()) {
        // Host paths name the boot volume, whose mount point is empty: "Volumes", "Disk", "Users"
        // gives "/Disk/Users". An item that is not in the list stays for the loop below, without
        // "Volumes" before it.
        const ucstring mountPoint = stringlistValueForName(volumes, items[position], '=', true);
        result += slash + (mountPoint.empty() ? items[position] : mountPoint);
        ++position;
      }
    }
    for (; position < end; ++position)
      result += slash + items[position];
    if (result.empty())
      result = slash;
    if (!protocol().empty())
      result = protocol() + fileRefText(":") + result;
    decodeSlashes(&result, pathStyleHost);
    return result;
  }
  return ucstring();
}

void HLXFileRef::decodeSlashes(ucstring *text, HLXFileRefPathStyle style) {
  // Every escape begins with "%"; most paths hold none, and every path rendered is decoded.
  if (text == nullptr || text->find(static_cast<unichar>('%')) == ucstring::npos)
    return;
  switch (style) {
  case pathStylePOSIX:
    // "%25" comes last in each style that decodes it: "%255C" must give the literal "%5C", and
    // decoding "%25" first would turn it into "\". Just upper-case escapes are looked for, the
    // form escapeText writes.
    stringReplaceAllInPlace(text, fileRefText("%5C"), fileRefText("\\"));
    stringReplaceAllInPlace(text, fileRefText("%2F"), fileRefText(":"));
    stringReplaceAllInPlace(text, fileRefText("%25"), fileRefText("%"));
    break;
  case pathStyleWindows:
    stringReplaceAllInPlace(text, fileRefText("%5C"), fileRefText("-"));
    stringReplaceAllInPlace(text, fileRefText("%2F"), fileRefText("-"));
    stringReplaceAllInPlace(text, fileRefText("%25"), fileRefText("%"));
    break;
  case pathStyleHost:
    stringReplaceAllInPlace(text, fileRefText("%5C"), fileRefText("\\"));
    break;
  case pathStyleStored:
    break;
  }
}

// An empty text becomes the delimiter alone, and one that already ends in it stays as it is.
void HLXFileRef::addEndingPathDelimiter(ucstring *text, HLXFileRefPathStyle style) {
  if (text == nullptr)
    return;
  unichar delimiter = 0;
  if (style == pathStyleStored || style == pathStylePOSIX || style == pathStyleHost)
    delimiter = '/';
  else if (style == pathStyleWindows)
    delimiter = '\\';
  else
    return;
  if (text->empty() || text->back() != delimiter)
    text->push_back(delimiter);
}

ucstring HLXFileRef::rootVolumeName() {
  NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
  return ucstringFromCFStringRef(manager->displayNameAtPath(CFSTR("/")).get());
}

// Answers 0 when the lock or the variables cannot be had, and then leaves list untouched. The
// cache lives in two configuration variables, the entries and their expiry, and is used just in
// multi-threaded mode; otherwise each call makes the list anew. list may be null.
uint16_t HLXFileRef::volumeNames(ucstringlist *list) {
  const uint32_t now = secondsNow();
  // The boot volume first, then the mounted ones; made only when the cached list is out of date,
  // as every path rendered asks for the list.
  const auto currentEntries = [](ucstringlist *entries) {
    // Nothing follows the "=": the boot volume has no mount point to put before its paths.
    // parsePath and parseCFURL take the first entry for the boot volume, so it must stay in front.
    entries->push_back(rootVolumeName() + fileRefText("="));
    return enumerateVolumes(entries);
  };
  ucstringlist entries;
  uint16_t count = 0;

  if (hlxMultiThreaded()) {
    // Held until the function returns, so threads that wait here while one makes the list can then
    // find it ready.
    HLXConfigLockGuard lock(10000);
    if (!lock.held()) {
      logLine(fileRefText("Could not get HLX Config Lock: ") + lock.error());
      return 0;
    }
    HLXVariableList::iterator names;
    HLXVariableList::iterator timeout;
    ucstring error = getMutableHLXConfigVar(fileRefText("VolNames"), &names);
    if (!error.empty()) {
      logLine(fileRefText("Could not get volNames Config Var: ") + error);
      return 0;
    }
    error = getMutableHLXConfigVar(fileRefText("VolNamesTimeout"), &timeout);
    if (!error.empty()) {
      logLine(fileRefText("Could not get volNamesTimeout Config Var: ") + error);
      return 0;
    }
    // Made at second 1000, the list expires at 1015: at 1014 it is still used, at 1015 it is made
    // again.
    if (timeout->integerValue() > static_cast<int64_t>(now) && !names->listValue().empty()) {
      if (list != nullptr)
        *list = names->listValue();
      count = static_cast<uint16_t>(names->listValue().size());
      return count;
    }
    timeout->clear(false);
    timeout->setType(varTypeInteger);
    timeout->_setIntegerValue(static_cast<int64_t>(now) + 15);
    count = currentEntries(&entries);
    names->clear(false);
    names->setType(varTypeList);
    names->mutableListValue() = entries;
    if (list != nullptr)
      *list = std::move(entries);
    return count;
  }

  count = currentEntries(&entries);
  if (list != nullptr)
    *list = std::move(entries);
  return count;
}

// Takes the home folder as the parent of the Desktop folder: "/Users/me/Desktop" leaves "Volumes",
// the boot volume, "Users", "me". The list is cleared first and stays empty on failure.
void HLXFileRef::getUserPath(ucstringlist *list) const {
  if (list == nullptr)
    return;
  list->clear();
  NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
  NSRef<CFErrorRef> error;
  NSRef<CFURLRef> desktop =
      manager->URLForDirectory(NSDesktopDirectory, NSUserDomainMask, nullptr, NO, &error);
  if (!desktop) {
    if (error)
      logLine(fileRefText("Couldn't get User's home(desktop) directory: ") +
              ucstringFromCFStringRef(NSError::localizedDescription(error.get()).get()));
    return;
  }
  parseCFURL(desktop.get(), list);
  if (!list->empty())
    list->pop_back();
}

void HLXFileRef::parseCFURL(CFURLRef url, ucstringlist *list) const {
  if (list == nullptr)
    return;
  list->clear();
  if (url == nullptr)
    return;
  NSRef<CFStringRef> pathString =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  ucstring path = ucstringFromCFStringRef(pathString.get());
  logLine(fileRefText("HLXFileRef::parseCFURL: ") + path);
  // The names are raw here, so each "%" is escaped, even in a name that holds "%5C" itself. It
  // must be first, as the next two steps bring in "%" of their own: "a%b:c" becomes "a%25b%2Fc".
  stringReplaceAllInPlace(&path, fileRefText("%"), fileRefText("%25"));
  stringReplaceAllInPlace(&path, fileRefText("\\"), fileRefText("%5C"));
  stringReplaceAllInPlace(&path, fileRefText(":"), fileRefText("%2F"));

  ucstringlist volumes;
  if (volumeNames(&volumes) == 0) {
    logLine(fileRefText("Could not get Volume Names."));
    return;
  }
  if (!path.empty() && path.front() == '/')
    path.erase(0, 1);
  if (!path.empty() && path.back() == '/')
    path.pop_back();
  // "/" has no items of its own and stands for the boot volume.
  if (path.empty()) {
    list->push_back(fileRefText("Volumes"));
    list->push_back(stringName(volumes.front(), '='));
    return;
  }
  ucstringlist pieces;
  stringlistSplitStringByString(&pieces, path, fileRefText("/"), trimLineNone);
  for (ucstring &piece : pieces) {
    if (!piece.empty())
      list->push_back(std::move(piece));
  }
  // The folder under /Volumes is replaced by the name of the volume mounted there, the name
  // pathAsString looks up. Compared exactly, as the system gave both texts; without a match the
  // folder's name stays.
  if (list->size() >= 2 && fileRefIsVolumesItem(list->front())) {
    for (const ucstring &entry : volumes) {
      const ucstring mountPoint = stringValue(entry, '=');
      const size_t slash = mountPoint.rfind('/');
      const ucstring mountName =
          slash == ucstring::npos ? mountPoint : mountPoint.substr(slash + 1);
      if (mountName == (*list)[1]) {
        (*list)[1] = stringName(entry, '=');
        break;
      }
    }
  } else {
    // Two insertions at the front, so the volume's name goes in first and ends up second.
    list->insert(list->begin(), stringName(volumes.front(), '='));
    list->insert(list->begin(), fileRefText("Volumes"));
  }
}

// Answers true and marks the reference defined even when url is null and the list stays empty. The
// protocol is not touched.
bool HLXFileRef::set(CFURLRef url) {
  mutableErrorString().clear();
  mutablePathList().clear();
  parseCFURL(url, &mutablePathList());
  setDefined(true);
  return true;
}

bool HLXFileRef::isValid(bool *isDir, bool *isFile) const {
  // An undefined reference renders as the empty text.
  return isValidPath(pathAsString(pathStylePOSIX, true), isDir, isFile);
}

// True means that the path exists or that its place does: a missing item counts when its parent is
// an existing folder. With "/a/b" absent and "/a" a folder, the answer is true and both flags are
// false. The flags are written in each case, and either pointer may be null.
bool HLXFileRef::isValidPath(const ucstring &path, bool *isDir, bool *isFile) {
  bool valid = false;
  bool directory = false;
  bool file = false;
  if (!path.empty()) {
    logLine(fileRefText("HLXFileRef::isValid: Checking Full Path: ") + path);
    NSRef<CFStringRef> pathString = NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(path));
    if (pathString) {
      NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
      BOOL existsAsDirectory = NO;
      if (manager->fileExistsAtPath(pathString.get(), &existsAsDirectory)) {
        valid = true;
        directory = existsAsDirectory;
        file = !existsAsDirectory;
      } else {
        const size_t slash = path.rfind('/');
        // The parent is "/", which need not be asked for.
        if (slash == 0) {
          valid = true;
        } else if (slash != ucstring::npos) {
          NSRef<CFStringRef> parent =
              NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(path.substr(0, slash)));
          BOOL parentIsDirectory = NO;
          valid = parent && manager->fileExistsAtPath(parent.get(), &parentIsDirectory) &&
                  parentIsDirectory;
        }
      }
    }
  }
  if (isDir != nullptr)
    *isDir = directory;
  if (isFile != nullptr)
    *isFile = file;
  logLine(fileRefText("HLXFileRef::isValid: ") + fileRefText(valid ? "Yes" : "No"));
  return valid;
}
