// The preferences store: finding its folder, deciding when to reload, loading, saving and typed
// access to single preferences.
#include "mailplugin/gui/PluginPrefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/gui/PasswordScrambler.h"
#include "mailplugin/text/stringlist.h"

namespace {

ucstring literal(const char *text) {
  return ucstringFromUTF8String(text);
}

// 2000-01-01 00:00:00 and 2000-01-02 00:00:00 of the local clock.
constexpr uint32_t kConstructionTime = 946684800u;
// The two constants lie 86400 seconds apart, so a new store's loadTime_ is older than the default
// candidate of needToLoad(). Once the interval check is passed, such a store is due for loading
// even when it has no file.
constexpr uint32_t kOldestCandidateTime = 946771200u;
constexpr uint32_t kCheckIntervalSeconds = 60;

const char *const kMakerFolder = "HLX";
const char *const kProductFolder = "Mailvane Plus";
const char *const kOldProductFolder = "Mailvane_Plus";
const char *const kVersionFolder = "6.0";
const char *const kPrefsFileName = "Mailvane Plus Prefs";
const char *const kOldPrefsFileName = "Mailvane_Plus Prefs";
// The order must match the array of switch states in save(), which pairs the two by index.
const char *const kDebugSwitches[] = {"DebugMode", "ExtraDebugInfo", "UseSystemLog"};

uint32_t realClock() {
  HLXDateTime now;
  now.setToCurrent();
  return now.seconds();
}

// One clock serves all stores of the process. setClock() replaces it, null restores the real one,
// and needToLoad() is its reader.
uint32_t (*currentClock)() = realClock;

// The mode is tested here, but by then the caller has already built the message, so a costly text
// is paid for even with debugging off.
void debugLine(uint32_t line, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput("PluginPrefs", line, message);
}

ucstring posixPath(const HLXFileRef &reference) {
  return reference.pathAsString(pathStylePOSIX, true);
}

} // namespace

PluginPrefs::PluginPrefs() {
  loadTime_.setSeconds(kConstructionTime);
}

PluginPrefs::~PluginPrefs() = default;

HLXVariableArray &PluginPrefs::mutableSystemPrefs() {
  return systemPrefs_;
}

const HLXVariableArray &PluginPrefs::systemPrefs() const {
  return systemPrefs_;
}

const ucstring &PluginPrefs::systemPath() const {
  return systemPath_;
}

const HLXDateTime &PluginPrefs::loadTime() const {
  return loadTime_;
}

uint32_t PluginPrefs::lastCheckTime() const {
  return lastCheckTime_;
}

bool PluginPrefs::foundSystemPrefsLastTime() const {
  return foundSystemPrefsLastTime_;
}

void PluginPrefs::setClock(uint32_t (*secondsNow)()) {
  currentClock = secondsNow ? secondsNow : realClock;
}

// Walks from the Preferences folder through maker and product to the version folder and keeps the
// result as a reference and as text. Without create, a missing folder ends the walk with false.
// After a failed walk systemPath_ is still empty, so the next call starts again from the
// Preferences folder, whatever the reference holds by then.
bool PluginPrefs::generateSystemPath(bool create) {
  if (!systemPath_.empty()) {
    // The text decides: a reference that no longer spells it is parsed again before the folder is
    // tested.
    if (systemPathRef_.pathAsString(pathStyleStored, true) != systemPath_)
      systemPathRef_.parsePath(systemPath_);
    if (systemPathRef_.dirExists())
      return true;
    // The remembered folder has gone, so both forms are dropped and the search below runs as on a
    // first call.
    systemPath_.clear();
    systemPathRef_ = HLXFileRef();
  }
  if (!systemPathRef_.setToSystemFolder(systemFolderPreferences))
    return false;
  // The Preferences folder itself is missing on a fresh account.
  if (create && !systemPathRef_.dirExists()) {
    // With an error code the call reports failure instead of throwing. It also makes missing
    // parent folders.
    std::error_code failure;
    std::filesystem::create_directories(ucstringToUTF8String(posixPath(systemPathRef_)), failure);
    if (failure)
      return false;
  }
  const ucstring maker = literal(kMakerFolder);
  // The folder is looked for first, and createDir is reached only when it is missing and create is
  // set.
  if (!systemPathRef_.dirExists(&maker) && (!create || !systemPathRef_.createDir(&maker)))
    return false;
  systemPathRef_.addItem(maker);
  const ucstring product = literal(kProductFolder);
  const ucstring oldProduct = literal(kOldProductFolder);
  // The current product name wins over the old one. A folder with the old name is used where it is
  // and not renamed; a new one is made only when neither exists.
  if (systemPathRef_.dirExists(&product)) {
    systemPathRef_.addItem(product);
  } else if (systemPathRef_.dirExists(&oldProduct)) {
    systemPathRef_.addItem(oldProduct);
  } else {
    if (!create || !systemPathRef_.createDir(&product))
      return false;
    systemPathRef_.addItem(product);
  }
  const ucstring version = literal(kVersionFolder);
  if (!systemPathRef_.dirExists(&version) && (!create || !systemPathRef_.createDir(&version)))
    return false;
  systemPathRef_.addItem(version);
  // The text is set last, so a non-empty systemPath_ means that the whole chain of folders was
  // found or made.
  systemPath_ = systemPathRef_.pathAsString(pathStyleStored, true);
  return true;
}

// Finds the folder above the version folders without creating anything and without touching the
// remembered path. On false, *folder may already point part of the way down, so callers must not
// use it then.
bool PluginPrefs::productFolder(HLXFileRef *folder) {
  if (!folder->setToSystemFolder(systemFolderPreferences))
    return false;
  const ucstring maker = literal(kMakerFolder);
  if (!folder->dirExists(&maker))
    return false;
  folder->addItem(maker);
  for (const char *name : {kProductFolder, kOldProductFolder}) {
    const ucstring product = literal(name);
    if (folder->dirExists(&product)) {
      folder->addItem(product);
      return true;
    }
  }
  return false;
}

// Works in place: on success the file's name is appended to *folder, and when neither name exists
// the reference stays as it was. Callers that still need the folder pass a copy.
bool PluginPrefs::findPrefsFile(HLXFileRef *folder) {
  if (folder == nullptr || !folder->defined())
    return false;
  for (const char *name : {kPrefsFileName, kOldPrefsFileName}) {
    const ucstring fileName = literal(name);
    if (folder->fileExists(&fileName)) {
      folder->addItem(fileName);
      return true;
    }
  }
  return false;
}

// Creates the folders when they are missing. Without the version folder the answer is the product
// folder above it; on false *out is not written.
bool PluginPrefs::getSystemPrefsPath(HLXFileRef *out, bool withVersionFolder) {
  if (out == nullptr || !generateSystemPath(true))
    return false;
  *out = systemPathRef_;
  if (!withVersionFolder)
    out->removeLastItem();
  return true;
}

// Compares the time of the last load with a candidate time taken from the file, and hands the
// candidate to load(), which stores it. Besides answering, it may create folders, and it empties
// the store when a file seen earlier has gone.
bool PluginPrefs::needToLoad(bool create, HLXDateTime *candidate) {
  const uint32_t now = currentClock();
  // With lastCheckTime_ at T, a call at T+59 stops here, while a call at T+60 goes on to look at
  // the disk.
  if (now < lastCheckTime_ + kCheckIntervalSeconds) {
    debugLine(__LINE__, literal("PluginPrefs::needToLoad: no (< 60)"));
    // A forced load goes on despite the false answer and records this candidate as its load time,
    // so it must be filled here too.
    if (candidate != nullptr)
      candidate->setSeconds(now);
    return false;
  }
  uint32_t candidateSeconds = kOldestCandidateTime;
  // When the folder cannot be found, the candidate keeps its default and the variables in memory
  // are left alone.
  if (generateSystemPath(create)) {
    HLXFileRef file = systemPathRef_;
    if (findPrefsFile(&file)) {
      const uint32_t modified = file.modificationDate().seconds();
      if (modified > candidateSeconds)
        candidateSeconds = modified;
      foundSystemPrefsLastTime_ = true;
    } else if (foundSystemPrefsLastTime_) {
      // The file was deleted: the preferences fall back to their defaults.
      candidateSeconds = now;
      // Resetting the flag makes the fallback happen once per deletion. Later checks without a
      // file use the default candidate.
      foundSystemPrefsLastTime_ = false;
      systemPrefs_.mutableVariableArray().clear();
    }
  }
  if (candidate != nullptr)
    candidate->setSeconds(candidateSeconds);
  // The comparison is strict: a file whose time equals the last load's is not read again. Since
  // save() records the time of the file it wrote, a store does not reload its own output.
  if (loadTime_.seconds() < candidateSeconds)
    return true;
  debugLine(__LINE__, literal("PluginPrefs::needToLoad: no (unchanged)"));
  return false;
}

// The folder comes by value because findPrefsFile() appends the file name to it. True means that a
// file was found, even if it was empty or had parse errors.
bool PluginPrefs::readPrefsFile(HLXFileRef folder, const char *errorPrefix) {
  if (!findPrefsFile(&folder))
    return false;
  ucstringlist lines;
  // An unreadable file counts as a file without lines.
  stringlistLoadFromFile(&lines, folder, charSetUTF8);
  // Only a file with lines replaces the variables; otherwise those in memory stay.
  if (!lines.empty()) {
    systemPrefs_.mutableVariableArray().clear();
    const ucstring error = systemPrefs_.parseVariables(lines, true, false, true);
    if (!error.empty())
      debugLine(__LINE__, literal(errorPrefix) + error);
  }
  return true;
}

// A missing key counts as off, so loading a file without these keys also turns off switches set at
// run time. This matches save(), which removes the key of a switch that is off.
void PluginPrefs::applyDebugSwitches() const {
  if (booleanPref(literal("DebugMode"), false))
    setDebugMode(debugModeOn, literal("Mailvane Plus"), literal("6.0.0"), literal("6.0.0"));
  else
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  setExtraDebugInfo(booleanPref(literal("ExtraDebugInfo"), false));
  setUseSystemLog(booleanPref(literal("UseSystemLog"), false));
}

// Answers true when preferences were read and also when nothing had to be read. False means that
// the folder or the file is missing, which PluginPrefsEx::load() takes as the cue to import. With
// force, missing folders are created as well.
bool PluginPrefs::load(bool force) {
  HLXDateTime candidate;
  // needToLoad() stands first so that it runs for a forced load too: it fills the candidate stored
  // below and creates the folders.
  if (!needToLoad(force, &candidate) && !force)
    return true;
  if (!generateSystemPath(false))
    return false;
  if (!readPrefsFile(systemPathRef_, "PluginPrefs::load: Error Parsing Prefs: "))
    return false;
  applyDebugSwitches();
  // The candidate was taken before the file was read, so a file rewritten later with a newer time
  // still counts as changed at a later check.
  loadTime_ = candidate;
  lastCheckTime_ = candidate.seconds();
  return true;
}

// There is no result: failures go to the debug output only, and the variables in memory stay as
// they are.
void PluginPrefs::save() {
  if (!generateSystemPath(true)) {
    debugLine(__LINE__,
              literal("Could not Save Prefs: Neither the System nor Local Prefs Paths are valid."));
    return;
  }
  // The switches in force at run time overwrite the stored ones: on is written as the text On, off
  // as a missing key.
  const bool switches[] = {debugMode() != debugModeOff, extraDebugInfo(), useSystemLog()};
  for (size_t index = 0; index < 3; ++index) {
    const ucstring key = literal(kDebugSwitches[index]);
    if (switches[index])
      systemPrefs_.setStringVariable(key, literal("On"));
    else
      systemPrefs_.removeVariable(key);
  }
  ucstringlist lines;
  systemPrefs_.copyVariablesToList(&lines, true, false);

  // The file is written under the current name even when it was read under the old one.
  // findPrefsFile() tries the current name first, so the new file is the one read from then on.
  HLXFileRef target = systemPathRef_;
  target.addItem(literal(kPrefsFileName));
  const std::string targetPath = ucstringToUTF8String(posixPath(target));
  // A store without content is kept as no file at all, and a file that is already missing is no
  // error.
  if (stringlistIsBlank(lines)) {
    if (::unlink(targetPath.c_str()) != 0 && errno != ENOENT)
      debugLine(__LINE__, literal("Could not delete Prefs file: ") + posixPath(target));
  } else {
    // The file may hold mail-account settings: it is written private to the user, into a new
    // file that replaces the old one only when complete.
    std::string temporaryPath = targetPath + ".XXXXXX";
    // mkstemp needs the six X at the end and overwrites them in the buffer, so temporaryPath then
    // holds the real name. Lying in the same folder, the file can replace the old one by a plain
    // rename.
    const int descriptor = ::mkstemp(temporaryPath.data());
    if (descriptor < 0) {
      debugLine(__LINE__,
                literal("Could not Save Prefs: cannot create a file beside ") + posixPath(target));
    } else {
      ::fchmod(descriptor, S_IRUSR | S_IWUSR);
      ::close(descriptor);
      const HLXFileRef temporary(ucstringFromUTF8String(temporaryPath));
      const ucstring error =
          stringlistSaveToFile(lines, temporary, lineEndingCR, charSetUTF8, true);
      // The rename is tried only after a complete write. If either step fails, the new file is
      // removed and the old one is still in place.
      if (!error.empty() || std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        // An empty error here means that the rename failed, so the path is logged instead.
        debugLine(__LINE__,
                  literal("Could not Save Prefs: ") + (error.empty() ? posixPath(target) : error));
      }
    }
  }
  // A missing file gives 1970-01-01, so the next call looks again.
  struct stat status {};
  const uint32_t modified =
      ::stat(targetPath.c_str(), &status) == 0 ? target.modificationDate().seconds() : 0;
  // Both times take the file's own modification time, so the next check finds the file just
  // written unchanged.
  loadTime_.setSeconds(modified);
  lastCheckTime_ = modified;
}

bool PluginPrefs::prefExists(const ucstring &key) const {
  HLXVariableList::const_iterator position;
  return systemPrefs_.variableWithName(key, &position);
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

// A missing key leaves *items untouched, so a caller can fill in its defaults beforehand; an
// existing key replaces them.
void PluginPrefs::listPref(const ucstring &key, ucstringlist *items) const {
  HLXVariableList::const_iterator position;
  if (items == nullptr || !systemPrefs_.variableWithName(key, &position))
    return;
  items->clear();
  position->copyVariableToList(items);
}

// Stores the text exactly as given, for new and existing keys alike. Scrambled passwords need
// this, since a quote at either end may belong to the data.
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

// Stored as the integer 1 or 0, not as the text On that save() gives the debug switches.
void PluginPrefs::setBooleanPref(const ucstring &key, bool value) {
  systemPrefs_.setIntegerVariable(key, value ? 1 : 0);
}

void PluginPrefs::setListPref(const ucstring &key, const ucstring &text) {
  systemPrefs_.setListVariable(key, text);
}

PluginPrefsEx::PluginPrefsEx() = default;

PluginPrefsEx::~PluginPrefsEx() = default;

// Unlike the base version, this answers false when nothing had to be loaded. An older version is
// imported only when the base load fails, for instance because this version's folder has no file
// yet.
bool PluginPrefsEx::load(bool force) {
  if (!force && !needToLoad(false, nullptr))
    return false;
  if (PluginPrefs::load(force))
    return true;
  return importOlderVersion();
}

const ucstring &PluginPrefsEx::importedVersion() const {
  return importedVersion_;
}

namespace {

// A version folder's number: digits with at most one decimal point; negative when it is none.
float versionNumber(const std::string &name) {
  size_t points = 0;
  size_t digits = 0;
  // "5.5" gives 5.5, "5.5b1" gives -1 at the letter, and "5.5.1" gives -1 below for its second
  // point. The name is read as a decimal fraction, so "5.10" equals 5.1 and ranks below "5.5".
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

// An exclusive bound: the folder of this version and those of later ones are no source for an
// import.
constexpr float kThisVersion = 6.0f;

} // namespace

// Picks the highest version folder below 6.0, reads its file and saves the result into this
// version's folder. Of 4.0, 5.5, 6.0 and 7.1 it takes 5.5. The older folder is only read.
bool PluginPrefsEx::importOlderVersion() {
  importedVersion_.clear();
  HLXFileRef product;
  if (!productFolder(&product))
    return false;
  std::string winner;
  float winningNumber = 0;
  // If the folder cannot be opened, the iterator starts at its end, the loop does not run and the
  // import answers false.
  std::error_code failure;
  for (const auto &entry :
       std::filesystem::directory_iterator(ucstringToUTF8String(posixPath(product)), failure)) {
    std::error_code typeFailure;
    if (!entry.is_directory(typeFailure))
      continue;
    const std::string name = entry.path().filename().string();
    const float number = versionNumber(name);
    // The lower bound drops the -1 of names that are no version, as well as a folder named 0.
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
  // Saving creates this version's folder and file, so later loads find them and do not import
  // again.
  save();
  return true;
}

void PluginPrefsEx::save() {
  PluginPrefs::save();
}

namespace {

// Passwords travel as 8-bit text: the low byte of each code unit.
std::string narrowed(const ucstring &text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const unichar unit : text)
    bytes.push_back(static_cast<char>(unit & 0xFF));
  return bytes;
}

ucstring widened(const std::string &bytes) {
  ucstring text;
  text.reserve(bytes.size());
  // The step through unsigned char keeps bytes from 0x80 up intact: 0xE9 becomes 0x00E9, where a
  // signed char would widen to 0xFFE9.
  for (const char byte : bytes)
    text.push_back(static_cast<unichar>(static_cast<unsigned char>(byte)));
  return text;
}

} // namespace

// setStringPref() would strip a pair of enclosing quotes from a new key's text and so damage the
// scrambled bytes; storeText() does not.
void PluginPrefsEx::setPasswordPref(const ucstring &key, const ucstring &password) {
  storeText(key, widened(encryptPassword(narrowed(password))));
}

// The default is returned as given, without decryption. An existing key is decrypted even when its
// text is empty.
ucstring PluginPrefsEx::passwordPref(const ucstring &key, const ucstring &defaultValue) const {
  if (!prefExists(key))
    return defaultValue;
  return widened(decryptPassword(narrowed(stringPref(key, ucstring()))));
}
