// The plug-in's preferences store: one text file of named values per user, kept in memory,
// reloaded when the file changes and written back on request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/ucstring.h"

class PluginPrefs {
public:
  PluginPrefs();
  PluginPrefs(const PluginPrefs &) = delete;
  PluginPrefs &operator=(const PluginPrefs &) = delete;
  virtual ~PluginPrefs();

  virtual HLXVariableArray &mutableSystemPrefs();
  virtual const HLXVariableArray &systemPrefs() const;
  virtual const ucstring &systemPath() const;
  // The instant (seconds since the epoch) of the file the set in memory was last read from or
  // saved to. Instants, not local clock readings, so that a daylight-saving change neither hides
  // an edit nor forces a reload.
  virtual uint32_t loadTime() const;
  virtual uint32_t lastCheckTime() const;
  virtual bool foundSystemPrefsLastTime() const;

  // Reads the file when forced, or when it changed since the last load or save (looked at no
  // more than once a minute); answers whether the set in memory is current.
  virtual bool load(bool force);
  // Writes the set, with the debug switches as the debug log stands; deletes the file when
  // nothing is left. Answers what failed on which file or folder ("Could not Save Prefs: ..."),
  // empty when the file now holds the set; a failure also goes to the debug log, and the set in
  // memory keeps the changes that were not saved. Other processes may share the file: under a
  // lock that they take too, a file that changed since this set last matched it is read again
  // and only this process's changes since then are applied over it.
  [[nodiscard]] virtual ucstring save();

  bool needToLoad(bool create, uint32_t *candidate);
  // Resolves the folder of the file, creating the missing folders when asked.
  bool generateSystemPath(bool create);
  // Appends the name of the preferences file found in the folder; false when there is none.
  static bool findPrefsFile(HLXFileRef *folder);
  // The folder of the file (withVersionFolder) or its parent, the product folder, created when
  // missing; false for a null output or when the folder cannot be made.
  bool getSystemPrefsPath(HLXFileRef *out, bool withVersionFolder);

  // Typed access; keys are matched trimmed and without regard to case. A missing key answers
  // the default: the one given, or without one the key table's; setters change only the set in
  // memory.
  bool prefExists(const ucstring &key) const;
  // A copy of the stored variable, or of the default when the key is missing.
  HLXVariable pref(const ucstring &key, const HLXVariable &defaultValue) const;
  ucstring stringPref(const ucstring &key, const ucstring &defaultValue) const;
  ucstring stringPref(const ucstring &key) const;
  long integerPref(const ucstring &key, long defaultValue) const;
  long integerPref(const ucstring &key) const;
  bool booleanPref(const ucstring &key, bool defaultValue) const;
  bool booleanPref(const ucstring &key) const;
  // Leaves the list as the caller filled it when the key is missing.
  void listPref(const ucstring &key, ucstringlist *items) const;
  void setStringPref(const ucstring &key, const ucstring &value);
  void setIntegerPref(const ucstring &key, long value);
  void setBooleanPref(const ucstring &key, bool value);
  // A list of the lines of the text; an empty text gives one empty item.
  void setListPref(const ucstring &key, const ucstring &text);
  void setListPref(const ucstring &key, const ucstringlist &items);

  // The clock, seconds since the epoch; tests replace it (null restores the real one).
  static void setClock(uint32_t (*secondsNow)());
  // Called while a save holds the lock of the file, after it has read the file again if need
  // be and before it writes; tests stop a save there. An empty function removes it.
  static void setLockedSaveHook(std::function<void()> hook);

protected:
  // Stores a text value: in place into an existing key, else appended as it stands.
  void storeText(const ucstring &key, const ucstring &value);
  // The folder that holds the version folders, when it exists.
  static bool productFolder(HLXFileRef *folder);
  // This version's folder as last resolved (complete while systemPath is not empty).
  const HLXFileRef &systemPathRef() const;
  // The load once its check has said to load, with the check's candidate time.
  bool loadChecked(uint32_t candidate);
  // Reads the lines of the file found in the folder into the set; false when there is none.
  bool readPrefsFile(HLXFileRef folder, const char *errorPrefix);
  // The same of the file itself, once found.
  void readFoundPrefsFile(const HLXFileRef &file, const char *errorPrefix);
  void applyDebugSwitches() const;

private:
  // What the file was when the set in memory last matched it; a new file takes the place of the
  // old one at every save, so its inode tells a change even within one second.
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t modifiedNanoseconds = 0;
    off_t size = 0;
    bool operator==(const FileIdentity &) const = default;
  };
  FileIdentity currentFileIdentity() const;
  static FileIdentity identityOf(const HLXFileRef &file);
  // Notes that the set in memory matches the file that had this identity.
  void rememberSyncedState(const FileIdentity &file);
  // Reads the file again and applies over it what this process changed in the set since the
  // set last matched the file: changed and added keys, and removed ones.
  void mergeChangesIntoFile();
  ucstring writeFile();

  HLXVariableArray systemPrefs_;
  ucstring systemPath_;
  HLXFileRef systemPathRef_;
  uint32_t loadTime_;
  uint32_t lastCheckTime_ = 0;
  bool foundSystemPrefsLastTime_ = false;
  HLXVariableArray syncedPrefs_;
  FileIdentity syncedFile_;
  // Why the folder of the file could not be resolved or made, when it could not.
  std::string folderFailure_;
};

// The plug-in's own store.
class PluginPrefsEx : public PluginPrefs {
public:
  PluginPrefsEx();
  ~PluginPrefsEx() override;
  // Without a file of this version, takes over the newest older version's file and saves it
  // as this version's.
  bool load(bool force) override;
  [[nodiscard]] ucstring save() override;
  // The older version folder whose file the last load took over; empty when none.
  const ucstring &importedVersion() const;

  // Passwords are kept scrambled, carried as UTF-8 bytes so that every character comes back.
  void setPasswordPref(const ucstring &key, const ucstring &password);
  ucstring passwordPref(const ucstring &key, const ucstring &defaultValue) const;
  ucstring passwordPref(const ucstring &key) const;

private:
  bool importOlderVersion();

  ucstring importedVersion_;
};
