// The preferences store: finding its folder, deciding when to reload, loading, saving and typed
// access to single preferences.
#include "mailplugin/preferences/PluginPrefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/files/FileReplacement.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/preferences/PasswordScrambler.h"
#include "mailplugin/preferences/PreferenceKeys.h"
#include "mailplugin/preferences/PreferencesFileLock.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

namespace {

// 2000-01-01 00:00:00 and 2000-01-02 00:00:00 UTC.
constexpr uint32_t kConstructionTime = 946684800u;
// One day after the construction time, so a store that never loaded has an older load time than
// any candidate and its first look asks for a load.
constexpr uint32_t kOldestCandidateTime = 946771200u;
// Counted from lastCheckTime_, which a load sets to its candidate and a write to the file's
// modification time. With 1000 there, a look at 1030 is skipped and one at 1060 goes ahead.
constexpr uint32_t kCheckIntervalSeconds = 60;
// Another process holds the file's lock only while it reads and writes the file.
constexpr int kFileLockTimeoutMilliseconds = 10000;

const char *const kMakerFolder = "HLX";
const char *const kProductFolder = "Mailvane Plus";
const char *const kOldProductFolder = "Mailvane_Plus";
const char *const kVersionFolder = "6.0";
const char *const kPrefsFileName = "Mailvane Plus Prefs";
const char *const kOldPrefsFileName = "Mailvane_Plus Prefs";
const char *const kDebugSwitches[] = {"DebugMode", "ExtraDebugInfo", "UseSystemLog"};

uint32_t realClock() {
  return static_cast<uint32_t>(std::time(nullptr));
}

// One clock for the whole process: replacing it affects every store.
uint32_t (*currentClock)() = realClock;

// A function-local static is built on first use, so the hook can be set from other static
// initialisers.
std::function<void()> &lockedSaveHook() {
  static std::function<void()> hook;
  return hook;
}

void debugLine(uint32_t line, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput("PluginPrefs", line, message);
}

ucstring posixPath(const HLXFileRef &reference) {
  return reference.pathAsString(pathStylePOSIX, true);
}

// The file's modification instant; 0 when it cannot be read.
uint32_t modificationInstant(const std::string &path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<uint32_t>(status.st_mtime) : 0;
}

// What keeps a folder of the file from being made, as a save reports it.
std::string folderFailure(const std::string &path, int failure) {
  struct stat status {};
  // stat follows links, so a dangling link ends in the general message below, with the text for
  // EEXIST.
  if (failure == EEXIST && ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
    return "cannot make the folder " + path + ": an item that is no folder has its name";
  return "cannot make the folder " + path + ": " + std::strerror(failure);
}

// The folders of the file hold mail-account settings: they are created private to the user.
// Answers what failed on which folder, empty when the folder is there.
std::string createPrivateFolder(const std::string &path) {
  if (::mkdir(path.c_str(), S_IRWXU) == 0)
    return std::string();
  // errno is kept at once, because the stat below may overwrite it.
  const int failure = errno;
  struct stat status {};
  // A folder that is already there counts as success: another process may have made it since the
  // caller looked.
  if (failure == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    return std::string();
  return folderFailure(path, failure);
}

std::string createPrivateChild(const HLXFileRef &folder, const ucstring &name) {
  return createPrivateFolder(ucstringToUTF8String(posixPath(folder)) + "/" +
                             ucstringToUTF8String(name));
}

// A preferences file that others can read is made private before it is read.
void makePrivate(const HLXFileRef &file) {
  // For example, mode 0644 becomes 0600. The result of chmod is not checked, so a file whose mode
  // cannot be changed is still read.
  const std::string path = ucstringToUTF8String(posixPath(file));
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
}

// A parse error can quote the text of the file; the values of password keys are cut from it.
ucstring withoutPasswords(ucstring error, const ucstringlist &lines) {
  for (const ucstring &line : lines) {
    const size_t equals = line.find(u'=');
    if (equals == ucstring::npos || !isPasswordPreference(line.substr(0, equals)))
      continue;
    ucstring value = stringTrim(line.substr(equals + 1));
    // The value is cut in three forms, longest first: as it stands after the "=", trimmed, and
    // without its first and last character, since the message may quote it with or without its
    // quotes.
    const ucstring forms[] = {line.substr(equals + 1), value,
                              value.size() >= 2 ? value.substr(1, value.size() - 2) : ucstring()};
    for (const ucstring &form : forms) {
      // A blank form is skipped, as replacing it would put asterisks in place of ordinary spaces
      // in the message.
      if (!stringTrim(form).empty())
        stringReplaceAllInPlace(&error, form, ucstringFromUTF8String("********"), false);
    }
  }
  return error;
}

} // namespace

PluginPrefs::PluginPrefs() {
  loadTime_ = kConstructionTime;
}

PluginPrefs::~PluginPrefs() = default;

// Changes made through this reference need no further notice: save writes this array and finds
// changes by comparing it with the synced copy.
HLXVariableArray &PluginPrefs::mutableSystemPrefs() {
  return systemPrefs_;
}

const HLXVariableArray &PluginPrefs::systemPrefs() const {
  return systemPrefs_;
}

const ucstring &PluginPrefs::systemPath() const {
  return systemPath_;
}

const HLXFileRef &PluginPrefs::systemPathRef() const {
  return systemPathRef_;
}

uint32_t PluginPrefs::loadTime() const {
  return loadTime_;
}

uint32_t PluginPrefs::lastCheckTime() const {
  return lastCheckTime_;
}

bool PluginPrefs::foundSystemPrefsLastTime() const {
  return foundSystemPrefsLastTime_;
}

// A null pointer brings the real clock back.
void PluginPrefs::setClock(uint32_t (*secondsNow)()) {
  currentClock = secondsNow ? secondsNow : realClock;
}

// The hook runs inside save, with the file lock held, after any merge and just before the write.
// An empty function turns it off.
void PluginPrefs::setLockedSaveHook(std::function<void()> hook) {
  lockedSaveHook() = std::move(hook);
}

// Looks in the folder that generateSystemPath found last, so that must have succeeded first.
// Without a preferences file the answer is a default FileIdentity, which stands for "no file".
PluginPrefs::FileIdentity PluginPrefs::currentFileIdentity() const {
  HLXFileRef file = systemPathRef_;
  if (!findPrefsFile(&file))
    return FileIdentity();
  return identityOf(file);
}

PluginPrefs::FileIdentity PluginPrefs::identityOf(const HLXFileRef &file) {
  FileIdentity identity;
  struct stat status {};
  if (::stat(ucstringToUTF8String(posixPath(file)).c_str(), &status) != 0)
    return identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  // Nanoseconds tell apart two writes within one second: 5 s and 20 ns give 5000000020. The cast
  // comes first so that the product is computed in 64 bits.
  identity.modifiedNanoseconds =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  identity.size = status.st_size;
  return identity;
}

// Records the common ground between memory and file, against which the next save detects changes
// on both sides. Call it only while systemPrefs_ matches the given file; otherwise a merge would
// mistake local changes for old ones and drop them.
void PluginPrefs::rememberSyncedState(const FileIdentity &file) {
  syncedPrefs_.mutableVariableArray().clear();
  syncedPrefs_.copyFromVariableArray(systemPrefs_);
  syncedFile_ = file;
}

// Finds Preferences/HLX/Mailvane Plus/6.0 and keeps it in systemPath_ and systemPathRef_. With
// `create`, missing folders are made; without it, a missing folder just gives false. A non-empty
// systemPath_ marks a finished search: after a failure it is empty while systemPathRef_ may stand
// at a folder partway down, so callers must heed the result.
bool PluginPrefs::generateSystemPath(bool create) {
  if (!systemPath_.empty()) {
    // The reference is brought back to the stored path when the two differ, since the text is what
    // later checks trust.
    if (systemPathRef_.pathAsString(pathStyleStored, true) != systemPath_)
      systemPathRef_.parsePath(systemPath_);
    if (systemPathRef_.dirExists())
      return true;
    // The folder has gone since the last call, so the search starts anew and may recreate it or
    // settle on the other product folder.
    systemPath_.clear();
    systemPathRef_ = HLXFileRef();
  }
  folderFailure_.clear();
  if (!systemPathRef_.setToSystemFolder(systemFolderPreferences)) {
    folderFailure_ = "cannot find the Preferences folder";
    return false;
  }
  // The Preferences folder itself is missing on a fresh account.
  if (create && !systemPathRef_.dirExists()) {
    const std::filesystem::path preferences = ucstringToUTF8String(posixPath(systemPathRef_));
    std::error_code failure;
    // The error_code form reports a failure through folderFailure_ instead of throwing. Only
    // parent folders are made here, with default permissions; the Preferences folder itself is
    // made private in the next step.
    std::filesystem::create_directories(preferences.parent_path(), failure);
    folderFailure_ = failure ? folderFailure(preferences.parent_path().string(), failure.value())
                             : createPrivateFolder(preferences.string());
    if (!folderFailure_.empty())
      return false;
  }
  // Each missing folder below it is made when asked: answers whether the folder is there.
  const auto folderThere = [&](const ucstring &name) {
    if (systemPathRef_.dirExists(&name))
      return true;
    if (create)
      folderFailure_ = createPrivateChild(systemPathRef_, name);
    return create && folderFailure_.empty();
  };
  const ucstring maker = ucstringFromUTF8CStr(kMakerFolder);
  if (!folderThere(maker))
    return false;
  systemPathRef_.addItem(maker);
  const ucstring product = ucstringFromUTF8CStr(kProductFolder);
  const ucstring oldProduct = ucstringFromUTF8CStr(kOldProductFolder);
  // The current name wins over the old one, and a new product folder is made only when neither
  // exists. Creating it earlier would hide the settings kept under the old name.
  if (systemPathRef_.dirExists(&product)) {
    systemPathRef_.addItem(product);
  } else if (systemPathRef_.dirExists(&oldProduct)) {
    systemPathRef_.addItem(oldProduct);
  } else {
    if (!folderThere(product))
      return false;
    systemPathRef_.addItem(product);
  }
  const ucstring version = ucstringFromUTF8CStr(kVersionFolder);
  if (!folderThere(version))
    return false;
  systemPathRef_.addItem(version);
  // Set last, so that an incomplete search is never taken for a finished one.
  systemPath_ = systemPathRef_.pathAsString(pathStyleStored, true);
  return true;
}

// Walks the same way as generateSystemPath but makes nothing and stops above the version folder.
// On failure *folder may already have been changed.
bool PluginPrefs::productFolder(HLXFileRef *folder) {
  if (!folder->setToSystemFolder(systemFolderPreferences))
    return false;
  const ucstring maker = ucstringFromUTF8CStr(kMakerFolder);
  if (!folder->dirExists(&maker))
    return false;
  folder->addItem(maker);
  for (const char *name : {kProductFolder, kOldProductFolder}) {
    const ucstring product = ucstringFromUTF8CStr(name);
    if (folder->dirExists(&product)) {
      folder->addItem(product);
      return true;
    }
  }
  return false;
}

// Takes a folder and, on success, turns it into the reference of the file inside it; on failure it
// stays as it was. A file under the current name is preferred to one under the old name.
bool PluginPrefs::findPrefsFile(HLXFileRef *folder) {
  if (folder == nullptr || !folder->defined())
    return false;
  for (const char *name : {kPrefsFileName, kOldPrefsFileName}) {
    const ucstring fileName = ucstringFromUTF8CStr(name);
    if (folder->fileExists(&fileName)) {
      HLXFileRef file = *folder;
      file.addItem(fileName);
      // Only a regular file is read: opening a FIFO or a device would block start-up or read
      // without end.
      struct stat status {};
      if (::stat(ucstringToUTF8String(posixPath(file)).c_str(), &status) != 0 ||
          !S_ISREG(status.st_mode)) {
        debugLine(__LINE__,
                  "PluginPrefs::findPrefsFile: not a regular file: "_uc + posixPath(file));
        // Something else under the current name does not end the search: a regular file under the
        // old name is still accepted.
        continue;
      }
      *folder = file;
      return true;
    }
  }
  return false;
}

// Makes the folders when they are missing, so asking for the path can change the disk. Without the
// version folder the answer is the product folder, which holds one folder per version.
bool PluginPrefs::getSystemPrefsPath(HLXFileRef *out, bool withVersionFolder) {
  if (out == nullptr || !generateSystemPath(true))
    return false;
  *out = systemPathRef_;
  if (!withVersionFolder)
    out->removeLastItem();
  return true;
}

// Answers whether the file looks newer than the last load, and hands out the time that a following
// load should record. It also notices a deleted file and then clears the preferences, so it is
// more than a query: a second call may answer differently.
bool PluginPrefs::needToLoad(bool create, uint32_t *candidate) {
  const uint32_t now = currentClock();
  if (now < lastCheckTime_ + kCheckIntervalSeconds) {
    debugLine(__LINE__, "PluginPrefs::needToLoad: no (< 60)"_uc);
    if (candidate != nullptr)
      *candidate = now;
    return false;
  }
  uint32_t candidateSeconds = kOldestCandidateTime;
  if (generateSystemPath(create)) {
    HLXFileRef file = systemPathRef_;
    if (findPrefsFile(&file)) {
      const uint32_t modified = modificationInstant(ucstringToUTF8String(posixPath(file)));
      // A file dated before 2000-01-02 counts as being from that day.
      if (modified > candidateSeconds)
        candidateSeconds = modified;
      foundSystemPrefsLastTime_ = true;
    } else if (foundSystemPrefsLastTime_) {
      // The file was deleted: the preferences fall back to their defaults.
      candidateSeconds = now;
      foundSystemPrefsLastTime_ = false;
      systemPrefs_.mutableVariableArray().clear();
      // The synced copy must be emptied too. If it kept the old settings, a later merge would take
      // them all as removed here and delete them from a file that had come back.
      rememberSyncedState(FileIdentity());
    }
  }
  if (candidate != nullptr)
    *candidate = candidateSeconds;
  // Equal times mean no change: loaded at 1000000000, the file is read again from a time of
  // 1000000001 on, but not for an older one.
  if (loadTime_ < candidateSeconds)
    return true;
  debugLine(__LINE__, "PluginPrefs::needToLoad: no (unchanged)"_uc);
  return false;
}

// The folder is taken by value because findPrefsFile turns it into the file. True means that a
// file was found, not that it could be read or parsed.
bool PluginPrefs::readPrefsFile(HLXFileRef folder, const char *errorPrefix) {
  if (!findPrefsFile(&folder))
    return false;
  readFoundPrefsFile(folder, errorPrefix);
  return true;
}

void PluginPrefs::readFoundPrefsFile(const HLXFileRef &file, const char *errorPrefix) {
  makePrivate(file);
  ucstringlist lines;
  // An unreadable file counts as a file without lines.
  stringlistLoadFromFile(&lines, file, charSetUTF8);
  // Without lines the preferences in memory stay as they are, so a caller that wants an empty file
  // to count as empty must clear them first, as the merge does.
  if (!lines.empty()) {
    systemPrefs_.mutableVariableArray().clear();
    const ucstring error = systemPrefs_.parseVariables(lines, true, false, true);
    if (!error.empty())
      debugLine(__LINE__, ucstringFromUTF8CStr(errorPrefix) + withoutPasswords(error, lines));
  }
}

// Carries the loaded switches into the process-wide debug state; a missing key turns its switch
// off. writeFile goes the other way and stores that state.
void PluginPrefs::applyDebugSwitches() const {
  if (booleanPref("DebugMode"_uc, false))
    setDebugMode(debugModeOn, "Mailvane Plus"_uc, "6.0.0"_uc, "6.0.0"_uc);
  else
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  setExtraDebugInfo(booleanPref("ExtraDebugInfo"_uc, false));
  setUseSystemLog(booleanPref("UseSystemLog"_uc, false));
}

// True also when there was nothing new to read. `force` reads regardless of the times, and passed
// on as `create` it lets the look make missing folders.
bool PluginPrefs::load(bool force) {
  uint32_t candidate = 0;
  // The look comes first even when forced, since it supplies the candidate time to record.
  if (!needToLoad(force, &candidate) && !force)
    return true;
  return loadChecked(candidate);
}

// Loads without another look at the times; `candidate` comes from needToLoad. When folder or file
// is missing, the load time and the preferences stay unchanged.
bool PluginPrefs::loadChecked(uint32_t candidate) {
  if (!generateSystemPath(false))
    return false;
  HLXFileRef file = systemPathRef_;
  if (!findPrefsFile(&file))
    return false;
  // Taken before reading: a file replaced meanwhile then only costs a merge at the next save.
  const FileIdentity identity = identityOf(file);
  readFoundPrefsFile(file, "PluginPrefs::load: Error Parsing Prefs: ");
  rememberSyncedState(identity);
  applyDebugSwitches();
  // The candidate is recorded, not the present time, so that a file changed during the load still
  // looks newer at a later check.
  loadTime_ = candidate;
  lastCheckTime_ = candidate;
  return true;
}

// Returns an empty text on success, else the reason. The steps must keep their order under one
// lock: compare the file with the synced state, merge if it differs, then write. Releasing the
// lock between them would let another process that uses it save in the gap and lose its changes.
ucstring PluginPrefs::save() {
  ucstring failure;
  if (!generateSystemPath(true)) {
    failure = "Could not Save Prefs: "_uc + ucstringFromUTF8String(folderFailure_);
  } else {
    const PreferencesFileLock lock(ucstringToUTF8String(posixPath(systemPathRef_)),
                                   kFileLockTimeoutMilliseconds);
    if (!lock.held()) {
      failure = "Could not Save Prefs: "_uc + ucstringFromUTF8String(lock.error());
    } else {
      if (currentFileIdentity() != syncedFile_)
        mergeChangesIntoFile();
      if (lockedSaveHook())
        lockedSaveHook()();
      failure = writeFile();
    }
  }
  if (!failure.empty())
    debugLine(__LINE__, failure);
  return failure;
}

namespace {

// A variable's value as the file holds it, type included.
ucstring storedForm(const HLXVariable &variable) {
  HLXVariableArray single;
  single.addVariable(variable, true);
  ucstringlist lines;
  single.copyVariablesToList(&lines, true, false);
  return stringlistJoinWithLineEnding(lines, lineEndingLF);
}

} // namespace

// A three-way merge of synced copy, memory and file. With A=1, B=2 synced, A=5, B=2 in memory and
// A=1, B=3, C=4 in the file, the result is A=5, B=3, C=4. Where both sides changed a key, memory
// wins.
void PluginPrefs::mergeChangesIntoFile() {
  const HLXVariableArray mine(systemPrefs_);
  // Taken before the read, so a file replaced in between differs from the synced state and is
  // merged again by the next save.
  const FileIdentity file = currentFileIdentity();
  systemPrefs_.mutableVariableArray().clear();
  readPrefsFile(systemPathRef_, "PluginPrefs::save: Error Parsing Prefs: ");
  // Copied before rememberSyncedState replaces it with what the file holds now.
  const HLXVariableArray before(syncedPrefs_);
  // Should the write fail, the file still holds what was just read.
  rememberSyncedState(file);
  for (const HLXVariable &variable : mine.variableArray()) {
    HLXVariableList::const_iterator earlier;
    // A value unchanged since the last sync is left as the file has it, so another process's newer
    // value survives.
    if (before.variableWithName(variable.name(), &earlier) &&
        storedForm(*earlier) == storedForm(variable))
      continue;
    HLXVariableList::iterator position;
    if (systemPrefs_.mutableVariableWithName(variable.name(), &position))
      position->copyFromVariable(variable);
    else
      systemPrefs_.addVariable(variable, true);
  }
  // A key that was synced but is no longer in memory was removed here, so it also goes from the
  // merged result, even if the file has a newer value.
  for (const HLXVariable &variable : before.variableArray()) {
    HLXVariableList::const_iterator kept;
    if (!mine.variableWithName(variable.name(), &kept))
      systemPrefs_.removeVariable(variable.name());
  }
}

// Expects the file lock to be held by the caller.
ucstring PluginPrefs::writeFile() {
  // In the order of kDebugSwitches, as the loop pairs them by index. The live state overrides
  // whatever the preferences hold under these keys, and a switch that is off leaves no key behind.
  const bool switches[] = {debugMode() != debugModeOff, extraDebugInfo(), useSystemLog()};
  for (size_t index = 0; index < 3; ++index) {
    const ucstring key = ucstringFromUTF8CStr(kDebugSwitches[index]);
    if (switches[index])
      systemPrefs_.setStringVariable(key, "On"_uc);
    else
      systemPrefs_.removeVariable(key);
  }
  ucstringlist lines;
  systemPrefs_.copyVariablesToList(&lines, true, false);

  HLXFileRef target = systemPathRef_;
  // Written under the current name even if the settings were read from the old one; from then on
  // findPrefsFile prefers this file.
  target.addItem(ucstringFromUTF8CStr(kPrefsFileName));
  const std::string targetPath = ucstringToUTF8String(posixPath(target));
  ucstring failure;
  // With nothing to store the file is removed, and one that is already missing is no error.
  if (stringlistIsBlank(lines)) {
    if (::unlink(targetPath.c_str()) != 0 && errno != ENOENT)
      failure = "Could not delete Prefs file: "_uc +
                ucstringFromUTF8String(targetPath + ": " + std::strerror(errno));
  } else {
    HLXMemoryStream contents;
    failure = stringlistSaveToStream(lines, &contents, lineEndingCR, charSetUTF8, true);
    // The file may hold mail-account settings: it is written private to the user.
    if (failure.empty())
      failure = replaceFileWithBytes(targetPath, S_IRUSR | S_IWUSR, contents.buffer(),
                                     static_cast<size_t>(contents.size()));
    if (!failure.empty())
      failure = "Could not Save Prefs: "_uc + failure;
  }
  // After a failed write the synced state is kept, so the next save still recognises these changes
  // as unsaved. After success the identity is read again, since the write changed the file.
  if (failure.empty())
    rememberSyncedState(currentFileIdentity());
  // A missing file gives 1970-01-01, so the next call looks again.
  const uint32_t modified = modificationInstant(targetPath);
  // The file's own time is recorded, so this write does not look like a foreign change that calls
  // for a reload.
  loadTime_ = modified;
  lastCheckTime_ = modified;
  return failure;
}

bool PluginPrefs::prefExists(const ucstring &key) const {
  HLXVariableList::const_iterator position;
  return systemPrefs_.variableWithName(key, &position);
}

HLXVariable PluginPrefs::pref(const ucstring &key, const HLXVariable &defaultValue) const {
  HLXVariableList::const_iterator position;
  if (!systemPrefs_.variableWithName(key, &position))
    return defaultValue;
  return *position;
}

ucstring PluginPrefs::stringPref(const ucstring &key) const {
  return stringPref(key, preferenceTextDefault(key));
}

long PluginPrefs::integerPref(const ucstring &key) const {
  return integerPref(key, preferenceIntegerDefault(key));
}

bool PluginPrefs::booleanPref(const ucstring &key) const {
  return booleanPref(key, preferenceBooleanDefault(key));
}

ucstring PluginPrefs::stringPref(const ucstring &key, const ucstring &defaultValue) const {
  HLXVariableList::const_iterator position;
  if (!systemPrefs_.variableWithName(key, &position))
    return defaultValue;
  return position->variableAsString(lineEndingCR);
}

long PluginPrefs::integerPref(const ucstring &key, long defaultValue) const {
  HLXVariableList::const_iterator position;
  if (!systemPrefs_.variableWithName(key, &position))
    return defaultValue;
  return static_cast<long>(position->variableAsInteger());
}

bool PluginPrefs::booleanPref(const ucstring &key, bool defaultValue) const {
  HLXVariableList::const_iterator position;
  if (!systemPrefs_.variableWithName(key, &position))
    return defaultValue;
  return position->variableAsBoolean();
}

// A missing key leaves *items untouched, so a caller can fill in its defaults beforehand.
void PluginPrefs::listPref(const ucstring &key, ucstringlist *items) const {
  HLXVariableList::const_iterator position;
  if (items == nullptr || !systemPrefs_.variableWithName(key, &position))
    return;
  items->clear();
  position->copyVariableToList(items);
}

// Stores the text exactly, quotes included, and makes an existing variable a string whatever its
// type was.
void PluginPrefs::storeText(const ucstring &key, const ucstring &value) {
  HLXVariableList::iterator position;
  if (systemPrefs_.mutableVariableWithName(key, &position)) {
    position->clear(false);
    position->setType(varTypeString);
    position->mutableStringValue() = value;
    return;
  }
  HLXVariable variable;
  variable.setName(key);
  variable.setType(varTypeString);
  variable.mutableStringValue() = value;
  systemPrefs_.addVariable(variable, true);
}

// A new key loses one pair of enclosing quotes; an existing key takes the text unchanged.
void PluginPrefs::setStringPref(const ucstring &key, const ucstring &value) {
  if (prefExists(key))
    storeText(key, value);
  else
    systemPrefs_.setStringVariable(key, value);
}

void PluginPrefs::setIntegerPref(const ucstring &key, long value) {
  systemPrefs_.setIntegerVariable(key, static_cast<int64_t>(value));
}

// Stored as the integers 1 and 0, unlike the debug switches, which writeFile stores as "On" or
// leaves out.
void PluginPrefs::setBooleanPref(const ucstring &key, bool value) {
  systemPrefs_.setIntegerVariable(key, value ? 1 : 0);
}

void PluginPrefs::setListPref(const ucstring &key, const ucstring &text) {
  systemPrefs_.setListVariable(key, text);
}

// An existing variable of another type becomes a list in place.
void PluginPrefs::setListPref(const ucstring &key, const ucstringlist &items) {
  HLXVariableList::iterator position;
  if (systemPrefs_.mutableVariableWithName(key, &position)) {
    position->clear(false);
    position->setType(varTypeList);
    position->mutableListValue() = items;
    return;
  }
  systemPrefs_.addListVariable(key, items, true);
}

PluginPrefsEx::PluginPrefsEx() = default;

PluginPrefsEx::~PluginPrefsEx() = default;

// Unlike the base, this answers false when the look finds nothing to load. When a load was due but
// no file of this version could be loaded, an older version's settings are imported.
bool PluginPrefsEx::load(bool force) {
  bool loaded = false;
  if (force) {
    loaded = PluginPrefs::load(true);
  } else {
    const bool foundBefore = foundSystemPrefsLastTime();
    uint32_t candidate = 0;
    if (!needToLoad(false, &candidate))
      return false;
    // The base's own look would see what this one saw, so it is not taken again; unless this one
    // found the file gone, which changed what the next look sees.
    loaded = foundBefore && !foundSystemPrefsLastTime() ? PluginPrefs::load(false)
                                                        : loadChecked(candidate);
  }
  // The import runs only when the load failed, so settings of this version are not overwritten by
  // older ones.
  return loaded || importOlderVersion();
}

const ucstring &PluginPrefsEx::importedVersion() const {
  return importedVersion_;
}

namespace {

// A version folder's number: digits with at most one decimal point; negative when it is none.
float versionNumber(const std::string &name) {
  size_t points = 0;
  size_t digits = 0;
  for (const char character : name) {
    if (character == '.')
      ++points;
    else if (character >= '0' && character <= '9')
      ++digits;
    else
      return -1;
  }
  if (digits == 0 || points > 1)
    return -1;
  return std::strtof(name.c_str(), nullptr);
}

constexpr float kThisVersion = 6.0f;

} // namespace

// Takes over the settings of the highest version below this one: of "4.0", "5.5", "6.0" and "7.0"
// it picks "5.5". If that folder has no preferences file the import fails; lower versions are not
// tried.
bool PluginPrefsEx::importOlderVersion() {
  importedVersion_.clear();
  HLXFileRef product;
  // Once this version's folder was found, the folder of the version folders is its parent; it is
  // looked for from the Preferences folder only when this version's folder is missing.
  if (!systemPath().empty()) {
    product = systemPathRef();
    product.removeLastItem();
  } else if (!productFolder(&product)) {
    return false;
  }
  std::string winner;
  float winningNumber = 0;
  std::error_code failure;
  for (const auto &entry :
       std::filesystem::directory_iterator(ucstringToUTF8String(posixPath(product)), failure)) {
    std::error_code typeFailure;
    if (!entry.is_directory(typeFailure))
      continue;
    const std::string name = entry.path().filename().string();
    const float number = versionNumber(name);
    // The folder's name is kept beside its number because the number cannot give it back: "5.50"
    // and "5.5" are equal as numbers.
    if (number > 0 && number < kThisVersion && number > winningNumber) {
      winner = name;
      winningNumber = number;
    }
  }
  if (winner.empty())
    return false;
  product.addItem(ucstringFromUTF8String(winner));
  if (!readPrefsFile(product, "PluginPrefsEx::load: Error Parsing Prefs: "))
    return false;
  importedVersion_ = ucstringFromUTF8String(winner);
  // The settings taken over stay in memory when they cannot be saved; the debug log says why.
  static_cast<void>(save());
  return true;
}

ucstring PluginPrefsEx::save() {
  return PluginPrefs::save();
}

namespace {

// The scrambler works on bytes: a password is carried as its UTF-8 bytes, and each stored byte
// is one code unit of the text in the file. ASCII passwords are stored as they always were.
// Stored bytes that are not UTF-8 (files of earlier versions) read back one character a byte.
ucstring passwordFromBytes(const std::string &bytes) {
  const ucstring decoded = ucstringFromUTF8String(bytes);
  // Converting back shows whether the bytes were valid UTF-8: a lone byte E9 does not survive the
  // round trip and is read as one character.
  return ucstringToUTF8String(decoded) == bytes ? decoded : ucstringFromString(bytes);
}

} // namespace

void PluginPrefsEx::setPasswordPref(const ucstring &key, const ucstring &password) {
  // The shift depends on the number of UTF-8 bytes, not of characters, so the stored text must
  // keep its exact length; storeText adds and removes nothing.
  storeText(key, ucstringFromString(encryptPassword(ucstringToUTF8String(password))));
}

ucstring PluginPrefsEx::passwordPref(const ucstring &key, const ucstring &defaultValue) const {
  // The default is plain text and is returned without unscrambling.
  if (!prefExists(key))
    return defaultValue;
  return passwordFromBytes(decryptPassword(ucstringToLowBytes(stringPref(key, ucstring()))));
}

ucstring PluginPrefsEx::passwordPref(const ucstring &key) const {
  return passwordPref(key, preferenceTextDefault(key));
}
