// The in-process Finder of the Apple Event Manager stand-in: reads and writes the comment of a
// file or folder named by its HFS path, and records every event it receives.
#include "AppleEventsInternal.h"
#include "AttributeCompanion.h"
#include "LaunchServices.h"

#include <CoreFoundation/CFURL.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>

// Answers Apple Events addressed to the Finder by working on the real disk. An event enters at
// finderHandleEvent, which reads its class and ID and passes it either to the comment path or to
// the open and reveal path. The comment path unpacks nested object specifiers into a POSIX path,
// then reads or writes an extended attribute, falling back to a companion file where the disk
// keeps none. Each handler fills in a record as it goes, and that record joins the log whether or
// not the event succeeded. The TBX functions at the end set planned answers and read or clear the
// log.
const char *const kTBXFinderCommentAttributeName = "user.xdg.comment";

namespace {

// Guards the four variables below. It is not recursive, so nothing that takes it may be called
// while it is held.
std::mutex finderMutex;
bool running = true;
std::vector<TBXFinderEventRecord> receivedEvents;
// Used up by the next comment store, which returns it and resets it to noErr.
OSErr nextStoreFailure = noErr;
// Unlike nextStoreFailure, stays in force for every open or reveal event until it is set again.
OSErr openAndRevealAnswer = noErr;

// Goes through the Apple Event Manager's own coercion from UTF-16 to UTF-8. Text that cannot be
// converted comes back as an empty string.
std::string utf8OfUnits(const std::vector<UInt8> &units) {
  AEDesc text{}, converted{};
  AECreateDesc(typeUnicodeText, units.data(), static_cast<Size>(units.size()), &text);
  std::string result;
  if (AECoerceDesc(&text, typeUTF8Text, &converted) == noErr) {
    result.resize(static_cast<size_t>(AEGetDescDataSize(&converted)));
    AEGetDescData(&converted, result.data(), static_cast<Size>(result.size()));
  }
  AEDisposeDesc(&converted);
  AEDisposeDesc(&text);
  return result;
}

std::vector<UInt8> dataOf(const AEDesc &desc) {
  std::vector<UInt8> bytes(static_cast<size_t>(AEGetDescDataSize(&desc)));
  AEGetDescData(&desc, bytes.data(), static_cast<Size>(bytes.size()));
  return bytes;
}

// A code of a record's item, or 0.
FourCharCode codeOf(const AEDesc *record, AEKeyword key) {
  AEDesc item{};
  FourCharCode code = 0;
  // The wildcard takes the item in whatever type it was stored, so the size check is what keeps
  // anything but a four-byte code out of `code`. A result of 0 matches none of the codes the
  // callers compare with.
  if (AEGetKeyDesc(record, key, typeWildCard, &item) == noErr &&
      AEGetDescDataSize(&item) == sizeof code)
    AEGetDescData(&item, &code, sizeof code);
  AEDisposeDesc(&item);
  return code;
}

// The POSIX path of an item specifier: class 'cfol' or 'file', key form 'name', an HFS path.
OSErr itemPathOf(const AEDesc *specifier, TBXFinderEventRecord *record, std::string *posixPath) {
  // Fills in the record step by step, before the item is looked up on disk, so the log still shows
  // the class and HFS path of an item that turns out not to exist.
  if (specifier->descriptorType != typeObjectSpecifier ||
      codeOf(specifier, keyAEKeyForm) != formName)
    return errAENoSuchObject;
  record->itemClass = codeOf(specifier, keyAEDesiredClass);
  if (record->itemClass != cFolder && record->itemClass != cFile)
    return errAENoSuchObject;
  AEDesc name{};
  if (OSErr error = AEGetKeyDesc(specifier, keyAEKeyData, typeUnicodeText, &name); error != noErr)
    return error;
  const std::vector<UInt8> units = dataOf(name);
  AEDisposeDesc(&name);
  record->itemPath = utf8OfUnits(units);
  // The descriptor's size is in bytes and CFString counts UTF-16 units: 10 bytes make 5
  // characters.
  CFStringRef hfsPath =
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()),
                                   static_cast<CFIndex>(units.size() / 2));
  const bool isFolder = record->itemClass == cFolder;
  CFURLRef url = hfsPath
                     ? CFURLCreateWithFileSystemPath(nullptr, hfsPath, kCFURLHFSPathStyle, isFolder)
                     : nullptr;
  if (hfsPath)
    CFRelease(hfsPath);
  UInt8 buffer[4096];
  const bool converted = url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer);
  if (url)
    CFRelease(url);
  if (!converted)
    return errAENoSuchObject;
  *posixPath = reinterpret_cast<const char *>(buffer);
  struct stat status {};
  // The class must agree with the disk: a 'file' specifier naming a folder is answered like a
  // missing item. stat follows links, so a link to a folder counts as a folder.
  if (stat(posixPath->c_str(), &status) != 0 || S_ISDIR(status.st_mode) != isFolder)
    return errAENoSuchObject;
  return noErr;
}

// The comment among the attributes of a companion, named as macOS names the user's attributes
// there (without "user.").
std::string companionCommentName() {
  // "user.xdg.comment" loses its first five characters and becomes "xdg.comment".
  return std::string(kTBXFinderCommentAttributeName).substr(std::strlen("user."));
}

// Keeps the comment in the item's companion "._name", on a disk without extended attributes; an
// empty comment removes it from there.
OSErr storeCommentInCompanion(const std::string &path, const std::string &comment) {
  const std::string attribute = companionCommentName();
  const int failure = TBXChangeCompanion(AT_FDCWD, path, [&](TBXAppleDoubleContents &contents) {
    // Removing every old entry before adding the new one leaves at most one comment, however many
    // the companion held.
    std::erase_if(contents.attributes, [&](const auto &kept) { return kept.first == attribute; });
    if (!comment.empty())
      contents.attributes.emplace_back(attribute, comment);
  });
  return failure == 0 ? noErr : TBXOSErrFromErrno(failure);
}

OSErr readCommentInCompanion(const std::string &path, std::string *comment) {
  TBXAppleDoubleContents contents;
  // No companion means no comment, which is a success: `comment` stays empty, as readComment
  // cleared it.
  if (int failure = TBXReadCompanion(AT_FDCWD, path, &contents, false); failure != 0)
    return failure == ENOENT ? noErr : TBXOSErrFromErrno(failure);
  for (const auto &[attribute, value] : contents.attributes)
    if (attribute == companionCommentName())
      *comment = value;
  return noErr;
}

OSErr storeComment(const std::string &path, const std::string &comment) {
  {
    // The lock covers only the planned failure and is released before the disk is touched.
    std::lock_guard lock(finderMutex);
    if (nextStoreFailure != noErr) {
      const OSErr failure = nextStoreFailure;
      nextStoreFailure = noErr;
      return failure;
    }
  }
  const int stored = comment.empty() ? removexattr(path.c_str(), kTBXFinderCommentAttributeName)
                                     : setxattr(path.c_str(), kTBXFinderCommentAttributeName,
                                                comment.data(), comment.size(), 0);
  // Removing a comment that was never there counts as success.
  if (stored == 0 || (comment.empty() && errno == ENODATA))
    return noErr;
  if (TBXDiskKeepsNoAttributes(errno))
    return storeCommentInCompanion(path, comment);
  return TBXOSErrFromErrno(errno);
}

OSErr readComment(const std::string &path, std::string *comment) {
  comment->clear();
  while (true) {
    const ssize_t size = getxattr(path.c_str(), kTBXFinderCommentAttributeName, nullptr, 0);
    if (size < 0 && TBXDiskKeepsNoAttributes(errno))
      return readCommentInCompanion(path, comment);
    if (size < 0)
      return errno == ENODATA ? noErr : TBXOSErrFromErrno(errno);
    comment->resize(static_cast<size_t>(size));
    const ssize_t got =
        getxattr(path.c_str(), kTBXFinderCommentAttributeName, comment->data(), comment->size());
    if (got >= 0) {
      // The comment may have shrunk since its size was read: if 12 bytes were announced and 5
      // arrive, the string is cut to 5.
      comment->resize(static_cast<size_t>(got));
      return noErr;
    }
    if (errno != ERANGE) // the comment grew between the two reads: read again
      return TBXOSErrFromErrno(errno);
  }
}

// The comment property of an item: "set data" stores the event's data, "get data" answers it.
OSErr answerCommentEvent(const AppleEvent *event, AppleEvent *reply, TBXFinderEventRecord *record) {
  AEDesc property{}, item{};
  OSErr error = AEGetParamDesc(event, keyDirectObject, typeWildCard, &property);
  // Expects a specifier for the comment property whose container is the item itself. Each later
  // step runs only while `error` is noErr, so the first failure is the one returned.
  if (error == noErr && (property.descriptorType != typeObjectSpecifier ||
                         codeOf(&property, keyAEKeyForm) != formPropertyID ||
                         codeOf(&property, keyAEKeyData) != pComment))
    error = errAEEventNotHandled;
  if (error == noErr)
    error = AEGetKeyDesc(&property, keyAEContainer, typeWildCard, &item);
  std::string path;
  if (error == noErr)
    error = itemPathOf(&item, record, &path);
  AEDisposeDesc(&item);
  AEDisposeDesc(&property);
  if (error == noErr && record->eventID == kAESetData) {
    AEDesc data{};
    error = AEGetParamDesc(event, keyAEData, typeUnicodeText, &data);
    if (error == noErr) {
      // Recorded before the store, so the log shows the text even when storing it fails.
      record->comment = utf8OfUnits(dataOf(data));
      error = storeComment(path, record->comment);
    }
    AEDisposeDesc(&data);
  } else if (error == noErr) {
    // The caller lets only "set data" and "get data" through, so this is a get. An item without a
    // comment answers with empty text, not an error.
    std::string comment;
    error = readComment(path, &comment);
    AEDesc text{}, units{};
    if (error == noErr)
      error = AECreateDesc(typeUTF8Text, comment.data(), static_cast<Size>(comment.size()), &text);
    if (error == noErr)
      error = AECoerceDesc(&text, typeUnicodeText, &units);
    if (error == noErr)
      error = AEPutParamDesc(reply, keyDirectObject, &units);
    AEDisposeDesc(&units);
    AEDisposeDesc(&text);
  }
  return error;
}

// "open documents" opens each item of the direct object's list with the desktop's opener; "make
// objects visible" opens the folder holding each item.
OSErr answerOpenOrReveal(const AppleEvent *event, TBXFinderEventRecord *record) {
  AEDesc list{};
  OSErr error = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
  long count = 0;
  if (error == noErr)
    error = AECountItems(&list, &count);
  std::vector<std::string> paths;
  // Apple Event lists count from 1. Every item is resolved to a path before anything is opened, so
  // one bad item means nothing opens.
  for (long index = 1; error == noErr && index <= count; ++index) {
    AEDesc item{};
    error = AEGetNthDesc(&list, index, typeFSRef, nullptr, &item);
    FSRef ref{};
    if (error == noErr && AEGetDescDataSize(&item) != sizeof ref)
      error = errAEWrongDataType;
    if (error == noErr)
      AEGetDescData(&item, &ref, sizeof ref);
    AEDisposeDesc(&item);
    UInt8 path[4096];
    if (error == noErr)
      error = FSRefMakePath(&ref, path, sizeof path);
    if (error == noErr)
      paths.emplace_back(reinterpret_cast<const char *>(path));
  }
  AEDisposeDesc(&list);
  if (error != noErr)
    return error;
  // Several paths share one field, a line each: "/a" and "/b" are recorded as "/a\n/b".
  for (const std::string &path : paths)
    record->itemPath += (record->itemPath.empty() ? "" : "\n") + path;
  {
    // A planned error is returned after the paths are recorded but before the opener is started.
    std::lock_guard lock(finderMutex);
    if (openAndRevealAnswer != noErr)
      return openAndRevealAnswer;
  }
  for (const std::string &path : paths) {
    std::string target = path;
    if (record->eventID == kAEMakeObjectsVisible && target != "/") {
      // "/home/x.txt" gives "/home"; "/x" has its only slash at 0 and gives "/", where the plain
      // substr would give an empty string. The root itself has no holding folder and is opened as
      // it is.
      const std::size_t slash = target.find_last_of('/');
      target = slash == 0 ? "/" : target.substr(0, slash);
    }
    // The first failure ends the loop; items already opened stay open.
    if (TBXOpenWithDesktopOpener(target.c_str()) != noErr)
      return errAEEventFailed;
  }
  return noErr;
}

} // namespace

namespace tbxevents {

bool finderIsRunning() {
  std::lock_guard lock(finderMutex);
  return running;
}

void finderHandleEvent(const AppleEvent *event, AppleEvent *reply) {
  // The zeros matter: an attribute that cannot be read leaves its field at 0, which matches no
  // branch below, so the event is answered as not handled.
  TBXFinderEventRecord record{0, 0, 0, {}, {}};
  AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &record.eventClass,
                    sizeof record.eventClass, nullptr);
  AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &record.eventID,
                    sizeof record.eventID, nullptr);
  OSErr error = errAEEventNotHandled;
  if (record.eventClass == kAECoreSuite &&
      (record.eventID == kAESetData || record.eventID == kAEGetData))
    error = answerCommentEvent(event, reply, &record);
  else if ((record.eventClass == kCoreEventClass && record.eventID == kAEOpenDocuments) ||
           (record.eventClass == kAEMiscStandards && record.eventID == kAEMakeObjectsVisible))
    error = answerOpenOrReveal(event, &record);
  // The reply gets an error number only on failure.
  if (error != noErr)
    AEPutParamPtr(reply, keyErrorNumber, typeSInt16, &error, sizeof error);
  // Taken only now because the handlers above lock finderMutex themselves; holding it across them
  // would deadlock.
  std::lock_guard lock(finderMutex);
  receivedEvents.push_back(record);
}

} // namespace tbxevents

void TBXFinderSetRunning(bool isRunning) {
  std::lock_guard lock(finderMutex);
  running = isRunning;
}

std::vector<TBXFinderEventRecord> TBXCopyFinderEvents() {
  std::lock_guard lock(finderMutex);
  // Returns a copy made under the lock, so events that arrive later do not change what the caller
  // holds.
  return receivedEvents;
}

void TBXClearFinderEvents() {
  std::lock_guard lock(finderMutex);
  // Clears only the log; the running flag and the planned answers keep their values.
  receivedEvents.clear();
}

void TBXFinderFailNextCommentStore(OSErr error) {
  std::lock_guard lock(finderMutex);
  // Replaces a failure still waiting; noErr cancels it.
  nextStoreFailure = error;
}

void TBXFinderAnswerOpenAndReveal(OSErr error) {
  std::lock_guard lock(finderMutex);
  openAndRevealAnswer = error;
}
