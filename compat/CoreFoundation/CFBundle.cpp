// CFBundle: bundle folders, their Info.plist, resources, localized strings and executables.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFErrno.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFFileRead.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>

#include "CFInternal.h"
#include "CFStringsTable.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

// Turns a bundle folder into one shared __CFBundle per resolved path and answers questions about
// its resources, strings and code. The lookups by URL, by identifier and for the main program all
// reach bundleAtFolder, which fills in the paths, url and info and enters the bundle in a registry
// under registryMutex. Those fields stay fixed from then on and are read without a lock, while the
// loader handle and the string tables fill on demand under the bundle's own mutex. Resource and
// string queries start from resourcesPath, and the loading functions go through loadLocked with
// executablePath.
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");

struct __CFBundle final : CFRuntimeBase {
  ~__CFBundle() override {
    CFRelease(url);
    CFRelease(info);
    for (auto &[name, table] : tables)
      if (table)
        CFRelease(table);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDBundle; }
  std::string description() const override { return "CFBundle " + path; }

  std::string path;           // the bundle folder, absolute, without a trailing "/"
  std::string resourcesPath;  // Contents/Resources, or the folder itself for a flat bundle
  std::string executablePath; // empty when the bundle has none
  bool isMainBundle = false;
  // url and info are references the bundle owns, set once by bundleAtFolder and given back in the
  // destructor.
  CFURLRef url = nullptr;
  CFDictionaryRef info = nullptr;
  std::mutex mutex; // guards handle and tables
  // Null until loadLocked opens the executable, and null again after CFBundleUnloadExecutable.
  void *handle = nullptr;
  // Keyed by table name. A null value records that no table was found, which is why the destructor
  // tests each entry.
  std::map<std::string, CFDictionaryRef> tables;
};

namespace {

// Guards bundlesByPath and mainBundle. It is not recursive, so a function holding it must not call
// CFBundleGetMainBundle, which locks it again.
std::mutex registryMutex;
// Bundles live for the process once made, as on the platform, so that code loaded from them is
// never unloaded by a release.
std::map<std::string, CFBundleRef> &bundlesByPath = *new std::map<std::string, CFBundleRef>;
// Stays null when the main bundle could not be made, so the next call tries again.
CFBundleRef mainBundle = nullptr;

bool isDirectory(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True for whatever exists and is not a folder, with symbolic links followed to their target.
bool isFile(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Resolves symbolic links, "." and "..". The path must exist; otherwise the result is empty, which
// callers take as failure.
std::string realPath(const std::string &path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved))
    return {};
  return resolved;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The largest Info.plist or strings table read: far beyond any bundle's, and bounded all the same.
constexpr std::size_t kLargestInfoDictionary = 16 * 1024 * 1024;

// The whole of a file, read into one buffer to its end; false when it cannot be opened or read.
bool readWholeFile(const std::string &path, std::vector<uint8_t> &bytes) {
  // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread during
  // the read.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const bool complete = CFFileReadWhole(descriptor, kLargestInfoDictionary, &bytes) == 0;
  close(descriptor);
  return complete;
}

// A file that is missing, unparsable or not a dictionary at its top level gives an empty
// dictionary, so later key lookups simply find nothing. The caller owns the result.
CFDictionaryRef readInfoDictionary(const std::string &plistPath) {
  std::vector<uint8_t> bytes;
  if (readWholeFile(plistPath, bytes)) {
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef list =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (list && CFGetTypeID(list) == CFDictionaryGetTypeID())
      return static_cast<CFDictionaryRef>(list);
    if (list)
      CFRelease(list);
  }
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

// Makes (or finds) the bundle of a folder; registryMutex is held.
CFBundleRef bundleAtFolder(const std::string &folder, const std::string &mainExecutable) {
  // The resolved path is the registry key, so a folder reached through a link or a relative path
  // yields the same bundle object.
  std::string path = realPath(folder);
  if (path.empty() || !isDirectory(path))
    return nullptr;
  auto found = bundlesByPath.find(path);
  if (found != bundlesByPath.end())
    return found->second;

  auto *bundle = new __CFBundle;
  bundle->path = path;
  // A Contents folder decides the layout. With it, /p/Foo.bundle keeps its plist in Contents, its
  // resources in Contents/Resources and its executable in Contents/MacOS; without it, all three
  // are sought in /p/Foo.bundle itself.
  bool layered = isDirectory(path + "/Contents");
  std::string contents = layered ? path + "/Contents" : path;
  bundle->resourcesPath = layered ? contents + "/Resources" : path;
  bundle->info = readInfoDictionary(contents + "/Info.plist");
  // The running program's path is already known, so the plist's executable name is not consulted
  // for it.
  if (!mainExecutable.empty()) {
    bundle->executablePath = mainExecutable;
    bundle->isMainBundle = true;
  } else {
    std::string executableName;
    auto name =
        static_cast<CFStringRef>(CFDictionaryGetValue(bundle->info, kCFBundleExecutableKey));
    // A plist may hold any type under this key, so it is checked before being used as a string.
    if (name && CFGetTypeID(name) == CFStringGetTypeID()) {
      executableName = cfinternal::utf8Of(name);
    } else {
      // Without a usable name the folder's own name serves, less its last extension: "Foo.bundle"
      // gives "Foo" and "Foo.1.bundle" gives "Foo.1". A dot in first place is kept, so the name
      // never becomes empty.
      executableName = nameOf(path);
      size_t dot = executableName.rfind('.');
      if (dot != std::string::npos && dot > 0)
        executableName.erase(dot);
    }
    std::string candidate =
        layered ? contents + "/MacOS/" + executableName : path + "/" + executableName;
    if (isFile(candidate))
      bundle->executablePath = candidate;
  }
  CFStringRef pathString = cfinternal::createStringFromUTF8(path);
  bundle->url = CFURLCreateWithFileSystemPath(nullptr, pathString, kCFURLPOSIXPathStyle, true);
  CFRelease(pathString);
  // The registry keeps the reference the new object starts with. Callers that hand out an owned
  // bundle must retain it first.
  bundlesByPath[path] = bundle;
  return bundle;
}

// The bundle folder around a shared object in Name.ext/Contents/MacOS/, or empty.
std::string bundleFolderOfObject(const std::string &objectPath) {
  std::string macos = parentOf(objectPath);
  std::string contentsFolder = parentOf(macos);
  // /p/Foo.bundle/Contents/MacOS/Foo passes both tests and gives /p/Foo.bundle. An empty path, as
  // from a failed realPath, has "." as its parent and fails here, so callers need not test for it.
  if (nameOf(macos) != "MacOS" || nameOf(contentsFolder) != "Contents")
    return {};
  return parentOf(contentsFolder);
}

// Needs registryMutex held. The map is walked in path order, so of two bundles sharing an
// identifier the one whose path sorts first is returned, without a retain.
CFBundleRef findByIdentifier(CFStringRef identifier) {
  for (const auto &[path, bundle] : bundlesByPath) {
    CFTypeRef value = CFDictionaryGetValue(bundle->info, kCFBundleIdentifierKey);
    if (value && CFEqual(value, identifier))
      return bundle;
  }
  return nullptr;
}

// Called by dl_iterate_phdr for each loaded object, with registryMutex already held by
// CFBundleGetBundleWithIdentifier. Returning 0 keeps the walk going; another value would end it.
int registerLoadedObject(dl_phdr_info *info, size_t, void *) {
  // The main program is listed with an empty name, and CFBundleGetMainBundle deals with it
  // instead.
  if (info->dlpi_name && *info->dlpi_name) {
    std::string folder = bundleFolderOfObject(realPath(info->dlpi_name));
    if (!folder.empty())
      bundleAtFolder(folder, {});
  }
  return 0;
}

// The languages to look for, best first: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, then English.
std::vector<std::string> preferredLanguages() {
  // With LANGUAGE=de_DE:fr and LANG=en_US.UTF-8 the list becomes de_DE, de, fr, en_US, en, Base,
  // English.
  std::vector<std::string> languages;
  auto add = [&](std::string name) {
    // Drops the encoding and modifier, as folder names carry neither: "de_DE.UTF-8" becomes
    // "de_DE".
    size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos)
      name.erase(cut);
    if (name.empty() || name == "C" || name == "POSIX")
      return;
    for (const std::string &known : languages)
      if (known == name)
        return;
    languages.push_back(name);
    // A regional name is followed by its plain language, so "de_DE" also finds de.lproj.
    size_t underscore = name.find('_');
    if (underscore != std::string::npos)
      languages.push_back(name.substr(0, underscore));
  };
  if (const char *list = std::getenv("LANGUAGE")) {
    std::stringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry, ':'))
      add(entry);
  }
  // The first of these that is set and not empty settles the locale, even when it is "C", which
  // adds no language.
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char *value = std::getenv(variable); value && *value) {
      add(value);
      break;
    }
  for (const char *fallback : {"Base", "en", "English"})
    add(fallback);
  return languages;
}

// The first existing file among the resource folder and its language folders.
std::string findResource(CFBundleRef bundle, const std::string &fileName,
                         const std::string &subFolder) {
  std::string sub = subFolder.empty() ? "" : "/" + subFolder;
  std::string direct = bundle->resourcesPath + sub + "/" + fileName;
  // Existence is enough here, so a folder can be a resource too. An unlocalized file wins over a
  // localized one, the reverse of the order in tableOf.
  if (access(direct.c_str(), F_OK) == 0)
    return direct;
  for (const std::string &language : preferredLanguages()) {
    std::string localized =
        bundle->resourcesPath + "/" + language + ".lproj" + sub + "/" + fileName;
    if (access(localized.c_str(), F_OK) == 0)
      return localized;
  }
  return {};
}

// The table returned belongs to the bundle and must not be released by the caller. The mutex is
// held through the file reading, so two threads asking for the same table parse it once.
CFDictionaryRef tableOf(CFBundleRef bundle, const std::string &tableName) {
  std::lock_guard lock(bundle->mutex);
  auto found = bundle->tables.find(tableName);
  // A remembered null is returned as well, sparing a repeated search. The language choice is
  // therefore fixed at the first request for a table, and later changes to the environment do not
  // affect it.
  if (found != bundle->tables.end())
    return found->second;
  CFDictionaryRef table = nullptr;
  // Language folders first: a table in Resources itself is the fallback.
  std::string file;
  for (const std::string &language : preferredLanguages()) {
    std::string candidate =
        bundle->resourcesPath + "/" + language + ".lproj/" + tableName + ".strings";
    if (isFile(candidate)) {
      file = candidate;
      break;
    }
  }
  if (file.empty() && isFile(bundle->resourcesPath + "/" + tableName + ".strings"))
    file = bundle->resourcesPath + "/" + tableName + ".strings";
  if (!file.empty()) {
    std::vector<uint8_t> bytes;
    readWholeFile(file, bytes);
    table = cfinternal::createStringsTable(std::string(bytes.begin(), bytes.end()));
  }
  bundle->tables[tableName] = table;
  return table;
}

// The caller holds bundle->mutex. failure is written only when the result is false.
bool loadLocked(CFBundleRef bundle, std::string &failure) {
  if (bundle->handle)
    return true;
  if (bundle->isMainBundle) {
    // A null path gives a handle on the running program itself, so symbols are looked up there and
    // in the libraries loaded with it.
    bundle->handle = dlopen(nullptr, RTLD_NOW);
  } else {
    if (bundle->executablePath.empty()) {
      failure = "The bundle “" + nameOf(bundle->path) +
                "” couldn’t be loaded because its executable couldn’t be located.";
      return false;
    }
    // Lazy: the bundle's calls into the libraries it links are bound when first made.
    bundle->handle = dlopen(bundle->executablePath.c_str(), RTLD_LAZY | RTLD_LOCAL);
  }
  if (!bundle->handle) {
    // dlerror reports the latest failure and clears it, so it is read before any other loader call
    // on this thread.
    const char *reason = dlerror();
    failure = "The bundle “" + nameOf(bundle->path) + "” couldn’t be loaded. (" +
              (reason ? reason : "unknown reason") + ")";
    return false;
  }
  return true;
}

} // namespace

CFTypeID CFBundleGetTypeID() {
  return kCFRuntimeTypeIDBundle;
}

// The bundle is returned without a retain; the caller must not release it.
CFBundleRef CFBundleGetMainBundle() {
  std::lock_guard lock(registryMutex);
  if (mainBundle)
    return mainBundle;
  std::string executable = realPath("/proc/self/exe");
  if (executable.empty())
    return nullptr;
  std::string folder = bundleFolderOfObject(executable);
  // A program outside a bundle layout uses its own folder as a flat bundle: /opt/tool/run gives
  // /opt/tool.
  if (folder.empty())
    folder = parentOf(executable);
  mainBundle = bundleAtFolder(folder, executable);
  return mainBundle;
}

// Searches in widening steps: bundles already made, the main bundle, then the caller's object and
// all loaded objects. It must not be inlined, or the return address below would belong to a
// function further up than the real caller.
__attribute__((noinline)) CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier) {
  if (!identifier)
    return nullptr;
  void *caller = __builtin_return_address(0);
  {
    // A bundle already made (a plug-in asking for its own, which its host opened) is found
    // without resolving the main executable's path, one readlink per folder of it.
    std::lock_guard lock(registryMutex);
    if (CFBundleRef bundle = findByIdentifier(identifier))
      return bundle;
  }
  // Called between the two locked sections because it takes registryMutex itself. Its result is
  // not needed, as the search below sees the bundle it registered.
  CFBundleGetMainBundle();
  std::lock_guard lock(registryMutex);
  if (CFBundleRef bundle = findByIdentifier(identifier))
    return bundle;
  Dl_info callerInfo{};
  // dladdr names the shared object containing the calling code. Its bundle is only registered
  // here; the final search still decides by identifier.
  if (dladdr(caller, &callerInfo) && callerInfo.dli_fname) {
    std::string folder = bundleFolderOfObject(realPath(callerInfo.dli_fname));
    if (!folder.empty())
      bundleAtFolder(folder, {});
  }
  dl_iterate_phdr(registerLoadedObject, nullptr);
  return findByIdentifier(identifier);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  if (!bundleURL)
    return nullptr;
  CFURLRef absolute = CFURLCopyAbsoluteURL(bundleURL);
  CFStringRef path = CFURLCopyFileSystemPath(absolute, kCFURLPOSIXPathStyle);
  CFRelease(absolute);
  if (!path)
    return nullptr;
  std::string folder = cfinternal::utf8Of(path);
  CFRelease(path);
  std::lock_guard lock(registryMutex);
  CFBundleRef bundle = bundleAtFolder(folder, {});
  // The extra retain is the caller's to release. The registry's own reference remains, so creating
  // the same folder's bundle again returns the same object.
  return bundle ? static_cast<CFBundleRef>(const_cast<void *>(CFRetain(bundle))) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  return bundle ? static_cast<CFURLRef>(CFRetain(bundle->url)) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  if (!bundle || bundle->executablePath.empty())
    return nullptr;
  CFStringRef path = cfinternal::createStringFromUTF8(bundle->executablePath);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  CFRelease(path);
  return url;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  if (!bundle)
    return nullptr;
  CFStringRef path = cfinternal::createStringFromUTF8(bundle->resourcesPath);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
  CFRelease(path);
  return url;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirectoryName) {
  if (!bundle || !resourceName)
    return nullptr;
  std::string fileName = cfinternal::utf8Of(resourceName);
  std::string type = cfinternal::utf8Of(resourceType);
  // The type may come with or without its dot: "icon" with "png" or ".png" gives "icon.png".
  if (!type.empty())
    fileName += (type[0] == '.' ? "" : ".") + type;
  // The name must be a single path component; folders are given through subDirectoryName.
  if (fileName.find('/') != std::string::npos || fileName == ".." || fileName == ".")
    return nullptr;
  std::string file = findResource(bundle, fileName, cfinternal::utf8Of(subDirectoryName));
  if (file.empty())
    return nullptr;
  CFStringRef path = cfinternal::createStringFromUTF8(file);
  // The URL must be told whether it names a folder, and a resource can be either.
  CFURLRef url =
      CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, isDirectory(file));
  CFRelease(path);
  return url;
}

// The string belongs to the info dictionary and is returned without a retain. A value of another
// type counts as no identifier.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  if (!bundle)
    return nullptr;
  auto identifier =
      static_cast<CFStringRef>(CFDictionaryGetValue(bundle->info, kCFBundleIdentifierKey));
  return identifier && CFGetTypeID(identifier) == CFStringGetTypeID() ? identifier : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  return bundle ? bundle->info : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  return bundle && key ? CFDictionaryGetValue(bundle->info, key) : nullptr;
}

UInt32 CFBundleGetVersionNumber(CFBundleRef bundle) {
  // The platform packs "major.minor.bug" into one number; only the major part is kept here.
  auto version =
      static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleVersionKey));
  if (!version || CFGetTypeID(version) != CFStringGetTypeID())
    return 0;
  // strtoul stops at the first character that is not a digit: "12.3.1" gives 12, and text without
  // leading digits gives 0.
  return static_cast<UInt32>(std::strtoul(cfinternal::utf8Of(version).c_str(), nullptr, 10));
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef *error) {
  // Cleared first, so after success, or for a null bundle, the caller finds null rather than an
  // old value.
  if (error)
    *error = nullptr;
  if (!bundle)
    return false;
  std::string failure;
  bool loaded;
  {
    // The lock covers just the load; the error object is built after it is released.
    std::lock_guard lock(bundle->mutex);
    loaded = loadLocked(bundle, failure);
  }
  if (!loaded && error) {
    // On failure the caller receives an error it must release, with the text from loadLocked as
    // its description.
    CFStringRef description = cfinternal::createStringFromUTF8(failure);
    const void *keys[] = {kCFErrorLocalizedDescriptionKey};
    const void *values[] = {description};
    CFDictionaryRef userInfo = CFDictionaryCreate(
        nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // NSFileNoSuchFileError without an executable, NSExecutableLoadError when dlopen refused.
    *error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, bundle->executablePath.empty() ? 4 : 3587,
                           userInfo);
    CFRelease(userInfo);
    CFRelease(description);
  }
  return loaded;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  return CFBundleLoadExecutableAndReturnError(bundle, nullptr);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  if (!bundle)
    return false;
  std::lock_guard lock(bundle->mutex);
  // The main program is running, so it counts as loaded even before a handle is opened.
  if (bundle->handle || bundle->isMainBundle)
    return true;
  if (bundle->executablePath.empty())
    return false;
  // Loaded by someone else in this process (the host loads plug-ins itself) counts as loaded.
  void *existing = dlopen(bundle->executablePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!existing)
    return false;
  // RTLD_NOLOAD loads nothing, but a successful call still adds a reference to the object, which
  // this gives back.
  dlclose(existing);
  return true;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (!bundle)
    return;
  std::lock_guard lock(bundle->mutex);
  // This drops the bundle's own reference; the code stays mapped while others hold the object
  // open. Once it is unmapped, function pointers obtained from it must not be called.
  if (bundle->handle && !bundle->isMainBundle)
    dlclose(bundle->handle);
  // With the handle cleared, the next load request opens the executable again.
  bundle->handle = nullptr;
}

void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  if (!bundle || !functionName)
    return nullptr;
  // Held until the return, so that another thread cannot unload the bundle between opening it and
  // looking up the symbol. The executable is loaded here if it was not yet.
  std::lock_guard lock(bundle->mutex);
  std::string failure;
  if (!loadLocked(bundle, failure))
    return nullptr;
  std::string name = cfinternal::utf8Of(functionName);
  void *symbol = dlsym(bundle->handle, name.c_str());
  if (!symbol || bundle->isMainBundle)
    return symbol;
  // dlsym searches the object's dependencies too; only the bundle's own definition counts. The
  // loader's records of the two objects are compared, which asks nothing of the file system.
  Dl_info symbolInfo{};
  link_map *symbolObject = nullptr;
  link_map *bundleObject = nullptr;
  // dladdr1 gives the record of the object defining the symbol, and dlinfo that of the bundle.
  // Asking a plug-in for "malloc" would find the C library's, whose record differs, so the result
  // is null.
  if (!dladdr1(symbol, &symbolInfo, reinterpret_cast<void **>(&symbolObject), RTLD_DL_LINKMAP) ||
      dlinfo(bundle->handle, RTLD_DI_LINKMAP, &bundleObject) != 0 || !symbolObject ||
      symbolObject != bundleObject)
    return nullptr;
  return symbol;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName) {
  // Without a key there is nothing to look up or fall back on except value, and without that the
  // result is null.
  if (!key)
    return value ? CFStringCreateCopy(nullptr, value) : nullptr;
  if (bundle) {
    // A null or empty table name means the table "Localizable", read from Localizable.strings.
    std::string table = tableName && CFStringGetLength(tableName) > 0
                            ? cfinternal::utf8Of(tableName)
                            : std::string("Localizable");
    if (CFDictionaryRef strings = tableOf(bundle, table)) {
      auto found = static_cast<CFStringRef>(CFDictionaryGetValue(strings, key));
      // An entry that is not a string is passed over in favour of the fallbacks below.
      if (found && CFGetTypeID(found) == CFStringGetTypeID())
        return CFStringCreateCopy(nullptr, found);
    }
  }
  // For the key "Quit" with no table entry, a value of "Exit" gives "Exit", and a null or empty
  // value gives "Quit" itself. The caller owns the string in each case.
  if (value && CFStringGetLength(value) > 0)
    return CFStringCreateCopy(nullptr, value);
  return CFStringCreateCopy(nullptr, key);
}
