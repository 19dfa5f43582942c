// Part of the Core Services stand-in: the Apple Event Manager. Descriptors, records, object
// specifiers, events built from AEBuild format strings, and AESend to applications that live in
// this process: the Finder ('MACS') is the one there is. It answers "set data" and "get data" on
// the comment property ('comt') of a file or folder named by its HFS path, keeping the comment in
// the extended attribute "user.xdg.comment" (UTF-8), the one Linux file managers show.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacMemory.h>
#include <CoreServices/MacTypes.h>
#include <CoreServices/Processes.h>

#include <string>
#include <vector>

typedef FourCharCode DescType;
typedef FourCharCode AEKeyword;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef SInt16 AEReturnID;
typedef SInt32 AETransactionID;
typedef SInt32 AESendMode;
typedef SInt16 AESendPriority;

struct OpaqueAEDataStorageType;
typedef OpaqueAEDataStorageType *AEDataStorage;

struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;
};
typedef AEDesc AEAddressDesc;
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;

// The idle and filter functions of a send; this Apple Event Manager answers at once and never
// calls them.
typedef Boolean (*AEIdleUPP)(void *event, SInt32 *sleepTime, void *mouseRegion);
typedef Boolean (*AEFilterUPP)(void *event, SInt32 returnID, SInt32 transactionID,
                               const AEAddressDesc *sender);

struct AEBuildError {
  UInt32 fError;
  UInt32 fErrorPos;
};

enum : DescType {
  typeNull = TBXFourCharCode("null"),
  typeApplSignature = TBXFourCharCode("sign"),
  typeUnicodeText = TBXFourCharCode("utxt"),
  typeUTF8Text = TBXFourCharCode("utf8"),
  typeSInt16 = TBXFourCharCode("shor"),
  typeSInt32 = TBXFourCharCode("long"),
  typeType = TBXFourCharCode("type"),
  typeEnumerated = TBXFourCharCode("enum"),
  typeAERecord = TBXFourCharCode("reco"),
  typeAEList = TBXFourCharCode("list"),
  typeFSRef = TBXFourCharCode("fsrf"),
  typeAppleEvent = TBXFourCharCode("aevt"),
  typeObjectSpecifier = TBXFourCharCode("obj "),
  typeWildCard = TBXFourCharCode("****"),
};

enum : AEKeyword {
  keyDirectObject = TBXFourCharCode("----"),
  keyErrorNumber = TBXFourCharCode("errn"),
  keyAEData = TBXFourCharCode("data"),
  keyAEDesiredClass = TBXFourCharCode("want"),
  keyAEContainer = TBXFourCharCode("from"),
  keyAEKeyForm = TBXFourCharCode("form"),
  keyAEKeyData = TBXFourCharCode("seld"),
  keyEventClassAttr = TBXFourCharCode("evcl"),
  keyEventIDAttr = TBXFourCharCode("evid"),
  keyAddressAttr = TBXFourCharCode("addr"),
};

enum : DescType {
  formName = TBXFourCharCode("name"),
  formPropertyID = TBXFourCharCode("prop"),
  cFile = TBXFourCharCode("file"),
  cFolder = TBXFourCharCode("cfol"),
  cProperty = TBXFourCharCode("prop"),
  pComment = TBXFourCharCode("comt"),
};

enum : AEEventClass {
  kAECoreSuite = TBXFourCharCode("core"),
  kCoreEventClass = TBXFourCharCode("aevt"),
  kAEMiscStandards = TBXFourCharCode("misc"),
};
enum : AEEventID {
  kAEGetData = TBXFourCharCode("getd"),
  kAESetData = TBXFourCharCode("setd"),
  kAEOpenDocuments = TBXFourCharCode("odoc"),
  kAEMakeObjectsVisible = TBXFourCharCode("mvis"),
};

enum : AESendMode { kAENoReply = 1, kAEQueueReply = 2, kAEWaitReply = 3, kAECanSwitchLayer = 0x40 };
enum : AESendPriority { kAENormalPriority = 0 };
enum : SInt32 { kAEDefaultTimeout = -1, kNoTimeOut = -2 };
enum : AEReturnID { kAutoGenerateReturnID = -1 };
enum : AETransactionID { kAnyTransactionID = 0 };

inline constexpr OSErr errAECoercionFail = -1700;
inline constexpr OSErr errAEDescNotFound = -1701;
inline constexpr OSErr errAEWrongDataType = -1703;
inline constexpr OSErr errAENotAEDesc = -1704;
inline constexpr OSErr errAEEventNotHandled = -1708;
inline constexpr OSErr errAETimeout = -1712;
inline constexpr OSErr errAENoSuchObject = -1728;
inline constexpr OSErr errAEBuildSyntaxError = -1740;
inline constexpr OSErr errAEEventFailed = -10000;
inline constexpr OSErr errAEIllegalIndex = -1719;

// Descriptors. Every descriptor owns its data; a record's items are owned copies.
void AEInitializeDesc(AEDesc *desc);
OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result);
OSErr AEDisposeDesc(AEDesc *desc);
OSErr AEDuplicateDesc(const AEDesc *desc, AEDesc *result);
Size AEGetDescDataSize(const AEDesc *desc);
OSErr AEGetDescData(const AEDesc *desc, void *dataPtr, Size maximumSize);
// Coercions: to the same type, to typeWildCard, between typeUnicodeText and typeUTF8Text, and of
// a record to any record type.
OSErr AECoerceDesc(const AEDesc *desc, DescType toType, AEDesc *result);
// An empty record (isRecord) of typeAERecord, or an empty list of typeAEList.
OSErr AECreateList(const void *factoringPtr, Size factoredSize, Boolean isRecord,
                   AEDescList *result);
// Lists: index 0 appends; index 1 to the count replaces that item; one past the count appends.
OSErr AEPutDesc(AEDescList *list, long index, const AEDesc *desc);
OSErr AEPutPtr(AEDescList *list, long index, DescType typeCode, const void *dataPtr, Size dataSize);
OSErr AECountItems(const AEDescList *list, long *count);
// Item index (from 1) coerced to the desired type; errAEIllegalIndex outside the list.
OSErr AEGetNthDesc(const AEDescList *list, long index, DescType desiredType, AEKeyword *keyword,
                   AEDesc *result);
OSErr AEPutKeyDesc(AERecord *record, AEKeyword keyword, const AEDesc *desc);
OSErr AEPutKeyPtr(AERecord *record, AEKeyword keyword, DescType typeCode, const void *dataPtr,
                  Size dataSize);
OSErr AEGetKeyDesc(const AERecord *record, AEKeyword keyword, DescType desiredType, AEDesc *result);
OSErr AEPutParamDesc(AppleEvent *event, AEKeyword keyword, const AEDesc *desc);
OSErr AEPutParamPtr(AppleEvent *event, AEKeyword keyword, DescType typeCode, const void *dataPtr,
                    Size dataSize);
OSErr AEGetParamDesc(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                     AEDesc *result);
// The parameter's data coerced to the desired type (typeSInt16 and typeSInt32 convert between
// each other); errAEDescNotFound when the event lacks it.
OSErr AEGetParamPtr(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                    DescType *actualType, void *dataPtr, Size maximumSize, Size *actualSize);
// The event class, id and target address.
OSErr AEGetAttributePtr(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                        DescType *actualType, void *dataPtr, Size maximumSize, Size *actualSize);

// Events and object specifiers.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent *result);
// The parameters are described in AEBuild syntax: "key:value" pairs separated by ",", where a
// value is "@" or "(@)" (the next argument, a const AEDesc *), "type(cccc)" or "enum(cccc)",
// a bare identifier (an enumerated value), an integer, 'single quoted' codes, a record
// "{key:value, ...}" or a typed record "obj {key:value, ...}". Identifiers shorter than four
// characters are padded with blanks.
OSStatus AEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType,
                           const void *addressData, Size addressLength, AEReturnID returnID,
                           AETransactionID transactionID, AppleEvent *result, AEBuildError *error,
                           const char *paramsFormat, ...);
OSErr CreateObjSpecifier(DescType desiredClass, AEDesc *container, DescType keyForm,
                         AEDesc *keyData, Boolean disposeInputs, AEDesc *objSpecifier);
// Delivers the event to the application its target's signature names and, with kAEWaitReply,
// gives its reply (an error number in 'errn', answers in the direct object). procNotFound when
// no such application is running.
OSErr AESend(const AppleEvent *event, AppleEvent *reply, AESendMode sendMode,
             AESendPriority priority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
             AEFilterUPP filterProc);

// The in-process Finder, for tests: whether it runs (it does until told otherwise), the events it
// received, and a failure to inject into its next comment store. It opens the items of "open
// documents" with the desktop's opener and, for "make objects visible", opens the folder of each
// item with it (see TBXOpenWithDesktopOpener in LaunchServices.h).
struct TBXFinderEventRecord {
  AEEventClass eventClass;
  AEEventID eventID;
  DescType itemClass;   // 'cfol' or 'file'; 0 when the event named no item
  std::string itemPath; // the specifier's HFS path; for open and reveal the items' POSIX paths
  std::string comment;  // the comment sent with "set data", UTF-8
};
void TBXFinderSetRunning(bool running);
std::vector<TBXFinderEventRecord> TBXCopyFinderEvents();
void TBXClearFinderEvents();
// Every open and reveal event is answered with this error (noErr: handled) and opens nothing.
void TBXFinderAnswerOpenAndReveal(OSErr error);
// The next comment the Finder is asked to store fails with this error and stores nothing.
void TBXFinderFailNextCommentStore(OSErr error);
// The name of the extended attribute that holds a comment.
extern const char *const kTBXFinderCommentAttributeName;
