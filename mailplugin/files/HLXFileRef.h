// HLXFileRef: the plug-in's name for one file or folder, a list of path items below a home,
// volume or network root, parsed from and rendered to every path form the plug-in meets.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/ucstring.h"

// How a reference is written as text.
enum HLXFileRefPathStyle : int32_t {
  pathStyleStored = 0,  // parses back into the same items
  pathStylePOSIX = 1,   // what every file-system call receives
  pathStyleWindows = 2, // refused on this platform
  pathStyleHost = 3,    // the host's own form, with the host prefix in front
};

// The standard folders setToSystemFolder can name.
enum HLXFileRefSystemFolder : int32_t {
  systemFolderDesktop = 0,
  systemFolderPreferences = 1,
  systemFolderApplicationSupport = 2,
  systemFolderTemporary = 3,
  systemFolderLocalApplications = 4,
  systemFolderDocuments = 5,
};

// The panel selectFileNameDialog shows.
enum HLXFileRefDialogType : int32_t {
  dialogTypeOpenFile = 0, // an existing file
  dialogTypeSaveFile = 1, // a file to be written
};

class HLXFileRef;

// Where relative host paths count from: the front database file and the host application's
// bundle. The core installs both at start-up; while one is missing it counts as failed, and a
// relative host path with neither counts from the root.
struct HLXFileRefLocations {
  bool (*frontDatabaseLocation)(HLXFileRef *reference) = nullptr;
  bool (*tbAppLocation)(HLXFileRef *reference) = nullptr;
};
HLXFileRefLocations &hlxFileRefLocations();

class HLXFileRef {
public:
  HLXFileRef();
  // Parses the text; the outcome is seen in defined() and errorString().
  explicit HLXFileRef(const ucstring &path);
  HLXFileRef(const HLXFileRef &) = default;
  HLXFileRef &operator=(const HLXFileRef &) = default;

  virtual void setDefined(bool defined);
  virtual bool defined() const;
  virtual ucstringlist &mutablePathList();
  virtual const ucstringlist &pathList() const;
  virtual ucstring &mutableErrorString();
  virtual const ucstring &errorString() const;
  virtual ucstring &mutableProtocol();
  virtual const ucstring &protocol() const;
  virtual ~HLXFileRef();

  // Parsing and items.

  // Replaces protocol and items from a host, POSIX, colon, Windows or UNC path text.
  bool parsePath(const ucstring &path);
  // Appends a relative path and parses the result again.
  bool append(const ucstring &relativePath);
  // Escapes the name and appends it as the last item; marks the reference defined.
  void addItem(const ucstring &name);
  // Moves to the parent folder; the home item, a volume and a server are never removed.
  void removeLastItem();
  // The last item decoded for the style; empty for a volume or server root.
  ucstring getLastItem(HLXFileRefPathStyle style) const;
  // A name not yet used in the referenced folder (escaped item form); empty when the counter
  // outgrows the digit count.
  ucstring findUniqueFileName(const ucstring &name, uint16_t digits) const;
  // Takes over the other reference's items (not its protocol); always defined afterwards.
  void assign(const HLXFileRef &other);

  static void normalizePathDelimiters(ucstring *path);
  static void encodeSlashes(ucstring *name);
  static ucstring extractFileName(const ucstring &path);
  static ucstring extractFileExtension(const ucstring &name);

  // Rendering, volumes and URLs.

  ucstring pathAsString(HLXFileRefPathStyle style, bool withLast) const;
  static void decodeSlashes(ucstring *text, HLXFileRefPathStyle style);
  static void addEndingPathDelimiter(ucstring *text, HLXFileRefPathStyle style);
  // Entries "name=mount point", the boot volume first with an empty mount point; answers the
  // number of entries, 0 on failure (the list is then left alone).
  static uint16_t volumeNames(ucstringlist *list);
  static ucstring rootVolumeName();
  // Replaces the clock (seconds since 1970) by which the volume cache expires; null restores
  // the system clock.
  static void setVolumeNamesClock(uint32_t (*secondsNow)());
  void getUserPath(ucstringlist *list) const;
  void parseCFURL(CFURLRef url, ucstringlist *list) const;
  bool set(CFURLRef url);
  // True when the item exists, or could be created because its parent folder exists.
  bool isValid(bool *isDir = nullptr, bool *isFile = nullptr) const;
  // The same test on a reference's full POSIX path already rendered (empty for an undefined one),
  // so that an operation that needs the path as well renders it once.
  static bool isValidPath(const ucstring &path, bool *isDir = nullptr, bool *isFile = nullptr);

  // File and folder operations; a child name (null or empty: none) names an item inside the
  // referenced folder. Failures leave one message in errorString().

  bool fileExists(const ucstring *childName = nullptr);
  bool dirExists(const ucstring *childName = nullptr);
  bool createFile(const ucstring *childName, bool acceptExisting);
  bool createDir(const ucstring *childName = nullptr);
  bool removeFile(const ucstring *childName = nullptr);
  bool removeDir(const ucstring *childName, bool removeContents);
  // 1970-01-01 00:00:00.000 on failure.
  HLXDateTime creationDate(const ucstring *childName = nullptr);
  HLXDateTime modificationDate(const ucstring *childName = nullptr);
  bool setToSystemFolder(HLXFileRefSystemFolder folder);
  static void stripSpecialFileNameChars(ucstring *name);

  // Panels, run modally; the reference is the starting point and, on a confirmed choice, the
  // chosen file or folder. The types are panel entries (HLXFileRefEx::generateFileTypeList);
  // typeIndex (may be null) preselects an entry and receives the one chosen (-1: all of them).
  // A cancelled panel leaves the reference alone and answers false.
  bool selectFileNameDialog(HLXFileRefDialogType type, ucstringlist *types, int16_t *typeIndex,
                            bool noTypeMenu, const ucstring *prompt);
  bool selectDirNameDialog(const ucstring *prompt);
  bool selectDirName(const ucstring &name);

private:
  bool defined_ = false;
  ucstringlist pathList_;
  ucstring errorString_;
  ucstring protocol_;
};
