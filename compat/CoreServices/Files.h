// Part of the Core Services stand-in: the File Manager over POSIX. A reference names an item by
// its canonical path together with its device and inode, so that a reference to an item that was
// deleted or replaced reads as invalid. The resource fork and the 32-byte Finder information live
// in the extended attributes "user.com.apple.ResourceFork" and "user.com.apple.FinderInfo"; on a
// file system without extended attributes both read as empty.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

#include <string>
#include <sys/types.h>
#include <vector>

// The extended attributes that carry the forks.
extern const char *const kTBXResourceForkAttributeName;
extern const char *const kTBXFinderInfoAttributeName;

struct FSRef {
  UInt8 hidden[80];
};
typedef SInt16 FSVolumeRefNum;
typedef SInt32 FSIORefNum;
typedef UInt32 FSCatalogInfoBitmap;

struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};

struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  Point location;
  UInt16 reservedField;
};
struct ExtendedFileInfo {
  SInt16 reserved1[4];
  UInt16 extendedFinderFlags;
  SInt16 reserved2;
  SInt32 putAwayFolderID;
};

enum : UInt16 {
  kIsOnDesk = 0x0001,
  kHasBeenInited = 0x0100,
  kHasCustomIcon = 0x0400,
  kIsStationery = 0x0800,
  kNameLocked = 0x1000,
  kHasBundle = 0x2000,
  kIsInvisible = 0x4000,
  kIsAlias = 0x8000,
};
// The stand-in keeps the locked state of an item in the extended Finder flags of its Finder
// information (bytes 24 and 25 of the attribute), as no Linux file system has a user-settable
// lock.
enum : UInt16 { kTBXExtendedFlagItemIsLocked = 0x0001 };

enum : UInt16 {
  kFSNodeLockedMask = 0x0001,
  kFSNodeIsDirectoryMask = 0x0010,
};

enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
  kFSCatInfoAllDates = 0x000003E0,
  kFSCatInfoGettableInfo = 0x0003FFFF,
  kFSCatInfoSettableInfo = 0x00001FE3,
};

// The node id of every volume's root folder, and the parent id reported for it.
enum : UInt32 { fsRtParID = 1, fsRtDirID = 2 };

struct FSPermissionInfo {
  UInt32 userID;
  UInt32 groupID;
  UInt8 reserved1;
  UInt8 userAccess;
  UInt16 mode;
  void *fileSec;
};

struct FSCatalogInfo {
  UInt16 nodeFlags;
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt8 sharingFlags;
  UInt8 userPrivileges;
  UInt8 reserved1;
  UInt8 reserved2;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  FSPermissionInfo permissions;
  UInt8 finderInfo[16];
  UInt8 extFinderInfo[16];
  UInt64 dataLogicalSize;
  UInt64 dataPhysicalSize;
  UInt64 rsrcLogicalSize;
  UInt64 rsrcPhysicalSize;
  UInt32 valence;
  TextEncoding textEncodingHint;
};

// Item references.
OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);
OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);
// The reference of the item a file URL names; false when the URL is no file URL or the item is
// missing.
Boolean CFURLGetFSRef(CFURLRef url, FSRef *ref);
// noErr when the reference names an item that still exists as the same file (device and inode).
OSErr FSIsFSRefValid(const FSRef *ref);
// A Linux extension for readers beside a program that saves a file the usual way (writes a new
// file and renames it over the old one): when the reference's item is no longer at its name and
// another regular file stands there (a link there is not followed), the reference is made again
// for that file. *path is the path of the item the reference then names. fnfErr when nothing, or
// something other than a regular file, stands at the name.
OSErr TBXFSRefFollowReplacedFile(FSRef *ref, std::string *path);
OSErr FSCompareFSRefs(const FSRef *first, const FSRef *second);
// A file URL of the referenced item, a directory URL for a folder; null for an invalid reference.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *ref);
OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                         TextEncoding textEncodingHint, FSRef *newRef);
OSStatus FSGetHFSUniStrFromString(CFStringRef string, HFSUniStr255 *name);

// Catalogue information. A locked item keeps every field but its node flags (to unlock it). A
// UTCDateTime counts unsigned seconds from 1904: a date before 1904, which Linux file systems
// keep, reads as 1904's first second, the earliest a UTCDateTime holds.
OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *info,
                       HFSUniStr255 *outName, void *fsSpec, FSRef *parentRef);
OSErr FSSetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info);

// A Linux extension: an item's creation, content modification and access dates as absolute
// times, which hold every date the file system keeps, also one before 1904 that the catalogue
// information cannot carry. Setting writes the dates whichInfo names (kFSCatInfoCreateDate,
// kFSCatInfoContentMod, kFSCatInfoAccessDate) and nothing else, also on a locked item: it is how
// a copy keeps its source's dates where the catalogue information gave 1904 for them.
struct TBXItemDates {
  CFAbsoluteTime created;
  CFAbsoluteTime contentModified;
  CFAbsoluteTime accessed;
};
OSErr TBXGetItemDates(const FSRef *ref, TBXItemDates *dates);
OSErr TBXSetItemDates(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const TBXItemDates *dates);

// Creation, renaming and deletion; a locked item is not renamed or deleted (fLckdErr).
OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                          void *newSpec);
OSErr FSCreateDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                               FSRef *newRef, void *newSpec, UInt32 *newDirID);
// Linux extensions: an item's name as its folder holds it, and items created under such a name.
// The catalogue shows a name that is not UTF-8 in Mac Roman, and an item created under that text
// gets its UTF-8 bytes; a caller that copies items under their own names uses these to keep the
// bytes. The name comes from the reference itself, as the walk or the call that made it read it,
// without a look at the item (errFSMissingName for a volume's root). The creation calls behave as
// FSCreateFileUnicode and FSCreateDirectoryUnicode; a name must be one name: errFSMissingName for
// an empty one, errFSNameTooLong beyond 255 bytes, bdNamErr for "/", a zero byte, "." or "..".
OSErr TBXGetPOSIXNameOfRef(const FSRef *ref, std::string *name);
OSErr TBXCreateFileWithPOSIXName(const FSRef *parentRef, const std::string &name,
                                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                                 FSRef *newRef);
OSErr TBXCreateDirectoryWithPOSIXName(const FSRef *parentRef, const std::string &name,
                                      FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                                      FSRef *newRef);
// A Linux extension for copies: where the items of both references lie on disks without extended
// attributes, copies the source's companion "._name" (its Finder information, its resource fork of
// any size and its other attributes) whole beside the destination, each reached through its
// folder's descriptor; *copied says whether there was one to copy.
OSErr TBXCopyCompanionOfRef(const FSRef *source, const FSRef *destination, bool *copied);
OSErr FSRenameUnicode(const FSRef *ref, UniCharCount nameLength, const UniChar *name,
                      TextEncoding textEncodingHint, FSRef *newRef);
OSErr FSDeleteObject(const FSRef *ref);
// Moves an item into another folder of its volume under its own name, never replacing an item
// there: dupFNErr; diffVolErr when the folder lies on another file system; fLckdErr when locked.
OSErr FSMoveObject(const FSRef *ref, const FSRef *destDirectory, FSRef *newRef);

// Iterators over a folder's entries. A folder's entries come sorted by name, byte-wise on the
// names as the file system holds them; "." and ".." are not entries. A flat iterator gives the
// folder's own entries; a subtree iterator gives every entry below it, each folder's entries
// right after the folder itself. Names are given in HFS form (a ":" of a POSIX name as "/"); a
// name that is not valid UTF-8 is read as Mac Roman.
struct OpaqueFSIterator;
typedef OpaqueFSIterator *FSIterator;
typedef OptionBits FSIteratorFlags;
enum : FSIteratorFlags { kFSIterateFlat = 0, kFSIterateSubtree = 1, kFSIterateDelete = 2 };
// A Linux extension for copies onto a disk that keeps no extended attributes: the iterator leaves
// out, besides the companions of its items, every "._name" whose copy would be taken there for
// the companion of its item's copy though it is none of the item's here (TBXLeaveOutCompanions).
enum : FSIteratorFlags { kTBXIterateForCopyWithoutAttributes = 0x10000 };
OSErr FSOpenIterator(const FSRef *container, FSIteratorFlags iteratorFlags, FSIterator *iterator);
OSErr FSCloseIterator(FSIterator iterator);
// A Linux extension: holds a folder open, as an iterator holds the folder it reads, until the hold
// is released. While it is held, the folder's own reference and the items inside it are reached
// through the open folder instead of by looking the folder's path up again for every call, and
// they are reached there even if the folder is moved meanwhile, as an iterator reaches its items.
// A caller that makes many items in one folder holds it while it works. fnfErr when the folder is
// gone, errFSNotAFolder for a file.
struct OpaqueTBXFolderHold;
typedef OpaqueTBXFolderHold *TBXFolderHold;
OSErr TBXHoldFolder(const FSRef *folder, TBXFolderHold *hold);
void TBXReleaseFolder(TBXFolderHold hold);
// FSCreateDirectoryUnicode that also holds the new folder, as TBXHoldFolder does, from the moment
// it is made: a caller that makes it where others may rename it reaches it, and what it makes
// inside it, through its descriptor whatever becomes of its name.
OSErr TBXCreateHeldDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength,
                                    const UniChar *name, FSCatalogInfoBitmap whichInfo,
                                    const FSCatalogInfo *info, FSRef *newRef, TBXFolderHold *hold);
// The descriptor a hold keeps of its folder, opened without following a link and perhaps with
// O_PATH only (for *at() calls and fstat), valid until the hold is released; -1 for no hold.
int TBXDescriptorOfFolderHold(TBXFolderHold hold);
// Up to maxObjects entries from where the iterator stands, with any of their catalogue
// information, references and names (each array may be null); errFSNoMoreItems once every entry
// was given (with the last entries when there were some); afpAccessDenied for a folder that may
// not be read. An entry that vanished since the folder was read is left out.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maxObjects, ItemCount *actualObjects,
                           Boolean *containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo *catalogInfos, FSRef *refs, void *fileSpecs,
                           HFSUniStr255 *names);

// The catalogue search: the entries below the subtree iterator's folder (the root of a volume)
// whose names and catalogue information match, in the iterator's order, on the file system of
// that folder only. Names match without regard to case (ICU folding), partly or wholly; the
// node flags and Finder information match where the second record's masks say.
enum : OptionBits {
  fsSBPartialName = 0x0001,
  fsSBFullName = 0x0002,
  fsSBFlAttrib = 0x0004,
  fsSBFlFndrInfo = 0x0008,
};
struct FSSearchParams {
  SInt32 searchTime; // no limit here: every call runs to its hit count or the end
  OptionBits searchBits;
  UniCharCount searchNameLength;
  const UniChar *searchName;
  FSCatalogInfo *searchInfo1; // the values
  FSCatalogInfo *searchInfo2; // the masks
};
struct FSCatalogBulkParam {
  OSErr ioResult;
  Boolean containerChanged;
  FSIterator iterator;
  ItemCount maximumItems;
  ItemCount actualItems;
  FSCatalogInfoBitmap whichInfo;
  FSCatalogInfo *catalogInfo;
  FSRef *refs;
  void *fileSpecs; // the classic file records; never filled here
  HFSUniStr255 *names;
  const FSSearchParams *searchParams;
};
// Up to maximumItems hits; noErr while more may follow, errFSNoMoreItems once the search is
// complete (with the last hits), paramErr without a subtree iterator or search parameters.
OSErr PBCatalogSearchSync(FSCatalogBulkParam *paramBlock);
// How many catalogue searches this process has run, so that a test can tell that one ran.
ItemCount TBXCatalogSearchCount();

// Forks: the data fork (empty name) is the file; the resource fork is its attribute.
enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3, fsRdWrShPerm = 4 };
enum : UInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };
OSErr FSGetDataForkName(HFSUniStr255 *dataForkName);
OSErr FSGetResourceForkName(HFSUniStr255 *resourceForkName);
OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName,
                 SInt8 permissions, FSIORefNum *forkRefNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void *buffer, ByteCount *actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void *buffer, ByteCount *actualCount);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *forkSize);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *position);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSCreateResourceFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName,
                           UInt32 flags);
// Creates a fork of a file: the data fork exists with every file, so creating it does nothing;
// the resource fork is created empty (errFSForkExists when it is there already).
OSErr FSCreateFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName);
OSErr FSDeleteFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName);
// The forks of a file one by one: the data fork, then the resource fork when it exists; a folder
// has none. errFSNoMoreItems after the last. Start with forkIterator->initialize 0.
struct CatPositionRec {
  SInt32 initialize;
  SInt16 priv[6];
};
OSErr FSIterateForks(const FSRef *ref, CatPositionRec *forkIterator, HFSUniStr255 *forkName,
                     SInt64 *forkSize, UInt64 *forkPhysicalSize);
// Reserves space for an open fork without changing its length (the data fork through
// fallocate; the resource fork needs none). actualCount gets what was reserved.
typedef UInt16 FSAllocationFlags;
enum : FSAllocationFlags { kFSAllocDefaultFlags = 0, kFSAllocAllOrNothingMask = 1 };
OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags flags, UInt16 positionMode,
                     SInt64 positionOffset, UInt64 requestCount, UInt64 *actualCount);

// Volumes: the Foundation stand-in's volume list, the root first as volume -100, then -101, ...
// The root's name is the setting TBX_ROOT_VOLUME_NAME ("Macintosh HD" by default). Sizes come
// from statvfs and are always filled in: total is blocks times the fragment size, free the blocks
// available to the user. Linux file systems keep no item counts: asked for, they are a walk of the
// volume that stays on its file system (as `find -xdev`), the root folder not counted; anything
// that is not a folder counts as a file.
typedef UInt32 FSVolumeInfoBitmap;
enum : FSVolumeInfoBitmap {
  kFSVolInfoNone = 0,
  kFSVolInfoFileCount = 0x0010,
  kFSVolInfoDirCount = 0x0020,
  kFSVolInfoSizes = 0x0040
};
struct FSVolumeInfo {
  UTCDateTime createDate;
  UInt32 fileCount;
  UInt32 folderCount;
  UInt64 totalBytes;
  UInt64 freeBytes;
};
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum *actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo *info, HFSUniStr255 *volumeName,
                      FSRef *rootDirectory);
struct FSVolumeInfoParam {
  OSErr ioResult;
  FSVolumeRefNum ioVRefNum;
  ItemCount volumeIndex;
  FSVolumeInfoBitmap whichInfo;
  FSVolumeInfo *volumeInfo;
  HFSUniStr255 *volumeName;
  FSRef *ref;
};
OSErr PBGetVolumeInfoSync(FSVolumeInfoParam *paramBlock);

// Volume parameters. A volume of a network file system (nfs, nfs4, cifs, smb3, afs, ceph, 9p,
// fuse.sshfs, davfs and the like) has a server address: vMServerAdr is not 0 (the address itself
// is not looked up); every other volume has none. No volume offers the file-server copy. The
// speed grade is the setting TBX_VOLUME_SPEED_GRADE (a signed number, default 0).
enum : SInt32 { bHasCopyFile = 14 };
struct GetVolParmsInfoBuffer {
  SInt16 vMVersion;
  SInt32 vMAttrib;
  void *vMLocalHand;
  SInt32 vMServerAdr;
  SInt32 vMVolumeGrade;
  SInt16 vMForeignPrivID;
  SInt32 vMExtendedAttributes;
  void *vMDeviceID;
  UniCharCount vMMaxNameLength;
};
OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer *buffer,
                          ByteCount bufferSize);

// The file-server copy: no volume here offers it, so the call is refused as unsupported.
struct FSRefParam {
  OSErr ioResult;
  const FSRef *ref;
  const FSRef *parentRef;
  UniCharCount nameLength;
  const UniChar *name;
  FSRef *newRef;
};
OSErr PBFSCopyFileSync(FSRefParam *paramBlock);

// Mounting and ejecting are handed to the desktop's mount service: the program named by the
// setting TBX_MOUNT_SERVICE (default "gio"), run without a shell as `PROGRAM mount URL` and
// `PROGRAM mount -u MOUNT-POINT`. A user name and password go to it on its standard input only,
// one a line (nothing when there is neither); never on its command line or in its environment.
// The service answers by its exit status; on failure its error output decides the status:
// "busy" gives fBsyErr, "already mounted" afpAlreadyMounted, anything else (or no service) ioErr.
inline constexpr OSStatus afpAlreadyMounted = -5062;
enum : OSType { AppleShareMediaType = TBXFourCharCode("afpm") };
enum : SInt16 { volMountNoLoginMsgFlag = 0x0002 };
enum : SInt16 {
  kNoUserAuthentication = 1,
  kPassword = 2,
  kEncryptPassword = 3,
  kTwoWayEncryptPassword = 6
};
// The head of a legacy AppleShare mount record: each offset is from the start of the record to a
// length-prefixed string (zone, server, volume, user name, password, volume password).
struct AFPVolMountInfo {
  SInt16 length;
  OSType media;
  SInt16 flags;
  SInt8 nbpInterval;
  SInt8 nbpCount;
  SInt16 uamType;
  SInt16 zoneNameOffset;
  SInt16 serverNameOffset;
  SInt16 volNameOffset;
  SInt16 userNameOffset;
  SInt16 userPasswordOffset;
  SInt16 volPasswordOffset;
};
// Mounts the server volume of the URL (afp://, smb://, http://, ...). No mount folder is
// supported (paramErr). mountedVolumeRefNum, when given, is the mounted volume when it shows in
// the volume list, else 0.
OSStatus FSMountServerVolumeSync(CFURLRef url, CFURLRef mountDirectory, CFStringRef user,
                                 CFStringRef password, FSVolumeRefNum *mountedVolumeRefNum,
                                 OptionBits flags);
// Mounts the AppleShare volume an AFPVolMountInfo record describes, as the URL afp://SERVER/VOLUME
// (the zone has no place in a URL). paramErr for a record of another medium or with an offset
// outside its length.
OSErr FSVolumeMount(const void *volumeMountInfo, FSVolumeRefNum *mountedVolumeRefNum);
// Ejects (unmounts) the volume; dissenter, when given, is 0 (the blocking process is not named).
OSStatus FSEjectVolumeSync(FSVolumeRefNum volume, OptionBits flags, pid_t *dissenter);

// Special folders, mapped onto the user's XDG folders: the volume root ('root', and 'rot ' for the
// root of the system's domain), the temporary folder ('temp': $TMPDIR when absolute, else /tmp),
// the desktop ($XDG_DESKTOP_DIR, else ~/Desktop), the system folder (/usr), the trash
// ($XDG_DATA_HOME/Trash/files), the preferences ($XDG_CONFIG_HOME, else ~/.config). The shutdown,
// Apple menu, control panel and extension folders have no counterpart (fnfErr), and neither has
// any other type. Folders are never created.
enum : SInt16 { kOnSystemDisk = -32768, kUserDomain = -32763 };
enum : OSType {
  kVolumeRootFolderType = TBXFourCharCode("root"),
  kRootFolderType = TBXFourCharCode("rot "),
  kTemporaryFolderType = TBXFourCharCode("temp"),
  kDesktopFolderType = TBXFourCharCode("desk"),
  kSystemFolderType = TBXFourCharCode("macs"),
  kTrashFolderType = TBXFourCharCode("trsh"),
  kShutdownFolderType = TBXFourCharCode("shdf"),
  kAppleMenuFolderType = TBXFourCharCode("amnu"),
  kControlPanelFolderType = TBXFourCharCode("ctrl"),
  kExtensionFolderType = TBXFourCharCode("extn"),
  kPreferencesFolderType = TBXFourCharCode("pref"),
};
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder,
                 FSVolumeRefNum *foundVRefNum, SInt32 *foundDirID);
OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef *foundRef);

// Change notification: nothing watches on this system, so every notification is recorded for
// whoever wants to look.
typedef UInt32 FNMessage;
enum : FNMessage { kFNDirectoryModifiedMessage = 1 };
OSStatus FNNotify(const FSRef *ref, FNMessage message, OptionBits flags);
struct TBXFileNotification {
  std::string path;
  FNMessage message;
};
std::vector<TBXFileNotification> TBXCopyFileNotifications();
void TBXClearFileNotifications();
