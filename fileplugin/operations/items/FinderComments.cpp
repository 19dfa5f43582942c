// The Apple event layer of Finder comments: the Finder names an item by its HFS path, and the
// comment is the item's property 'comt'.
#include "fileplugin/operations/items/FinderComments.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"

#include <Foundation/NSObject.h>

#include <vector>

namespace varnel {

namespace {

// An item arrives as an FSRef or a URL and becomes an object specifier, which is put into a
// set-data or get-data event for the Finder. The reply is then turned into an error number or a
// CFString. Reading goes through four stages: send, check the reply's error number, extract the
// direct object, convert it to a string. Descriptors made on the way sit in holders, so an early
// return still disposes them. Lower functions return a plain status, and the plug-in function at
// the end writes that status into its result.
constexpr int32_t kNoUrlError = -4960;
constexpr OSType kFinderSignature = TBXFourCharCode("MACS");
// Each "@" is filled from the descriptor pointers passed to AEBuildAppleEvent, in order: the item
// first, then the text. A change to the placeholders needs the same change in the argument list.
constexpr const char *kSetCommentFormat =
    "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)},data:(@)";
constexpr const char *kGetCommentFormat =
    "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)}";

// Disposes a descriptor when it goes.
struct DescHolder {
  // Starting from the null descriptor gives the destructor a valid value even when the call meant
  // to fill it failed or never ran.
  AEDesc desc{typeNull, nullptr};
  ~DescHolder() { AEDisposeDesc(&desc); }
};

// The error number of a reply; a reply without one (errAEDescNotFound) counts as success.
int32_t replyErrorNumber(const AppleEvent *reply) {
  SInt16 number = 0;
  const OSErr error =
      AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &number, sizeof number, nullptr);
  if (error == errAEDescNotFound)
    return 0;
  // A failure to read the number is reported in place of the number itself.
  return error != noErr ? error : number;
}

int32_t itemSpecifierOfRef(const FSRef *item, AEDesc *specifier) {
  if (!item)
    return kParameterError;
  const auto url = NSRef<CFURLRef>::adopt(CFURLCreateFromFSRef(nullptr, item));
  if (!url)
    return kNoUrlError;
  return makeFinderItemSpecifier(url.get(), specifier);
}

} // namespace

int32_t makeFinderItemSpecifier(CFURLRef url, AEDesc *specifier) {
  if (!url || !specifier)
    return kParameterError;
  const bool isFolder = CFURLHasDirectoryPath(url);
  const auto path = NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle));
  if (!path)
    return kNoUrlError;
  const CFStringRef hfsPath = path.get();
  const CFIndex length = CFStringGetLength(hfsPath);
  // A folder gets one extra unit for its final colon. For example, "Disk:Docs" has 9 units, so 10
  // are allocated and the last becomes ":", giving "Disk:Docs:" in 20 bytes.
  std::vector<UniChar> units(static_cast<size_t>(length) + (isFolder ? 1 : 0));
  CFStringGetCharacters(hfsPath, CFRangeMake(0, length), units.data());
  if (isFolder)
    units.back() = ':';
  DescHolder name, container;
  if (OSErr error = AECreateDesc(typeUnicodeText, units.data(),
                                 static_cast<Size>(units.size() * sizeof(UniChar)), &name.desc);
      error != noErr)
    return error;
  // The container stays a null descriptor, which stands for the application itself, as the path is
  // already absolute. Passing false leaves both input descriptors to their holders; true would
  // dispose them here as well.
  return CreateObjSpecifier(isFolder ? cFolder : cFile, &container.desc, formName, &name.desc,
                            false, specifier);
}

int32_t sendAppleEventForReply(AEIdleUPP idle, const AppleEvent *event, DescType desiredType,
                               AEDesc *answer) {
  DescHolder reply;
  if (OSErr error = AESend(event, &reply.desc, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout,
                           idle, nullptr);
      error != noErr)
    return error;
  // Without a reply there is no error number to read, so this succeeds and leaves the answer as
  // the caller initialised it.
  if (reply.desc.descriptorType == typeNull)
    return 0;
  if (int32_t number = replyErrorNumber(&reply.desc); number != 0)
    return number;
  return AEGetParamDesc(&reply.desc, keyDirectObject, desiredType, answer);
}

int32_t unicodeDescToCFString(const AEDesc *desc, CFStringRef *string) {
  if (!string)
    return kParameterError;
  DescHolder coerced;
  if (OSErr error = AECoerceDesc(desc, typeUnicodeText, &coerced.desc); error != noErr)
    return error;
  // Success without a string leaves the output untouched, so callers must set it to null
  // beforehand.
  if (coerced.desc.descriptorType != typeUnicodeText)
    return 0;
  const Size size = AEGetDescDataSize(&coerced.desc);
  // The extra unit keeps the buffer non-empty for zero bytes and makes room for an odd byte count:
  // 5 bytes give 5 / 2 + 1 = 3 units, or 6 bytes.
  std::vector<UniChar> units(static_cast<size_t>(size) / sizeof(UniChar) + 1);
  if (OSErr error = AEGetDescData(&coerced.desc, units.data(), size); error != noErr)
    return error;
  *string = CFStringCreateWithCharacters(nullptr, units.data(), size / 2);
  return *string ? 0 : kOutOfMemoryError;
}

int32_t setFinderCommentByAppleEvent(const FSRef *item, CFStringRef comment, AEIdleUPP idle) {
  DescHolder specifier, text, event, reply;
  if (int32_t status = itemSpecifierOfRef(item, &specifier.desc); status != 0)
    return status;
  if (!comment)
    return kParameterError;
  const CFIndex length = CFStringGetLength(comment);
  // The spare unit only keeps the buffer non-empty for an empty comment and is not sent: "cat"
  // allocates 4 units, but 6 bytes go into the descriptor.
  std::vector<UniChar> units(static_cast<size_t>(length) + 1);
  CFStringGetCharacters(comment, CFRangeMake(0, length), units.data());
  if (OSErr error =
          AECreateDesc(typeUnicodeText, units.data(), static_cast<Size>(length) * 2, &text.desc);
      error != noErr)
    return error;
  if (OSStatus status =
          AEBuildAppleEvent(kAECoreSuite, kAESetData, typeApplSignature, &kFinderSignature,
                            sizeof kFinderSignature, kAutoGenerateReturnID, kAnyTransactionID,
                            &event.desc, nullptr, kSetCommentFormat, &specifier.desc, &text.desc);
      status != noErr)
    return status;
  // The reply is awaited so that a comment the Finder could not store is reported.
  if (OSErr error = AESend(&event.desc, &reply.desc, kAEWaitReply, kAENormalPriority, kNoTimeOut,
                           idle, nullptr);
      error != noErr)
    return error;
  return reply.desc.descriptorType == typeNull ? 0 : replyErrorNumber(&reply.desc);
}

int32_t getFinderCommentByAppleEvent(const FSRef *item, CFStringRef *comment, AEIdleUPP idle) {
  // Cleared before anything can fail, so the caller can test the pointer whatever status comes
  // back.
  if (comment)
    *comment = nullptr;
  DescHolder specifier, event, answer;
  if (int32_t status = itemSpecifierOfRef(item, &specifier.desc); status != 0)
    return status;
  if (OSStatus status =
          AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &kFinderSignature,
                            sizeof kFinderSignature, kAutoGenerateReturnID, kAnyTransactionID,
                            &event.desc, nullptr, kGetCommentFormat, &specifier.desc);
      status != noErr)
    return status;
  if (int32_t status = sendAppleEventForReply(idle, &event.desc, typeUnicodeText, &answer.desc);
      status != 0)
    return status;
  if (answer.desc.descriptorType == typeNull)
    return 0;
  return unicodeDescToCFString(&answer.desc, comment);
}

int32_t getFinderCommentText(const FSRef *item, tbx::Text &text) {
  CFStringRef comment = nullptr;
  const int32_t status = getFinderCommentByAppleEvent(item, &comment, nullptr);
  // An item without a comment string leaves the text as it was, with status 0.
  if (status == 0 && comment)
    cfStringToText(comment, text);
  if (comment)
    CFRelease(comment);
  return status;
}

int32_t setFinderCommentOfSpec(const FileSpecRecord *record, const tbx::Text &comment) {
  if (!record)
    return kParameterError;
  CFStringRef string = nullptr;
  if (int32_t status = textToCFString(comment, &string); status != 0)
    return status;
  const int32_t status = setFinderCommentByAppleEvent(&record->itemRef, string, nullptr);
  CFRelease(string);
  return status;
}

int32_t setFinderCommentImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  // Written without a locale, because parameter 0, whose locale the normal answer uses, may be
  // absent here.
  if (parameters.Size() < 2) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  std::vector<char> switches;
  tbx::TextUniquePtr path, comment, text;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  getParamAsText(parameters, *comment, &cursor);
  // This status stands when the path is empty, since nothing below then replaces it.
  int32_t status = kParameterError;
  if (path->GetSize() > 0) {
    FileSpecRecord *record = nullptr;
    status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &record);
    if (status == 0)
      status = setFinderCommentOfSpec(record, *comment);
    // Runs after success and failure alike, once the comment has been sent, because the event is
    // built from the record's itemRef.
    disposeFileSpec(&record);
  }
  setStatusInLocaleOfFirst(status, parameters, result);
  return 0;
}

} // namespace varnel
