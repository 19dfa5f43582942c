// The drag pasteboard of a drop zone: promised files are received through the paste location
// into the private drop folder; the flavours of other data become tagged text elements.
#include "fileplugin/operations/dragdrop/DropPasteboard.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FolderWalk.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/Ticks.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/dragdrop/CallbackStatus.h"
#include "fileplugin/operations/items/DeleteItems.h"

#include <CoreServices/DiskOwnership.h>
#include <CoreServices/PrivateFolderAtPath.h>
#include <Foundation/NSPathUtilities.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace varnel {

namespace {

constexpr int32_t kUnreadablePathError = -50;
constexpr int32_t kNoUrlError = -108;
constexpr int32_t kEmptyNameError = -92;
constexpr int32_t kLastNameSuffix = 3997;
const CFStringRef kPromisedContentTypeFlavor =
    CFSTR("com.apple.pasteboard.promised-file-content-type");
const CFStringRef kPromisedFileUrlFlavor = CFSTR("com.apple.pasteboard.promised-file-url");

bool entryExists(const std::string &path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

CFURLRef createFileUrl(const std::string &path, bool isFolder) {
  return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                 reinterpret_cast<const UInt8 *>(path.c_str()),
                                                 static_cast<CFIndex>(path.size()), isFolder);
}

OSStatus setPasteLocation(PasteboardRef pasteboard, const std::string &folder) {
  const auto url = NSRef<CFURLRef>::adopt(createFileUrl(folder, true));
  if (!url)
    return kNoUrlError;
  return PasteboardSetPasteLocation(pasteboard, url.get());
}

// Deletes the paste-location folder with whatever the source left in it.
void deletePasteFolder(const std::string &folder) {
  FSRef reference;
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(folder.c_str()), &reference, nullptr) != noErr)
    return;
  FileSpecRecord *record = nullptr;
  if (newFileSpecFromRef(&reference, &record) == 0)
    deleteFolderTree(record);
  disposeFileSpec(&record);
}

// Waits for the source to write a visible regular file into the folder.
int32_t waitForPromisedFile(const std::string &folder, std::string *name) {
  for (int32_t tick = 0;; ++tick) {
    std::string path = folder;
    if (findRegularFileInFolder(path, name, true) == 0)
      return name->empty() ? kEmptyNameError : 0;
    if (tick == kPromisedFileWaitTicks)
      return kFileNotFoundError;
    delayTicks(1);
  }
}

// The first free name for the received file in the drop folder: the name, else the base with
// " 1", " 2" … before the extension.
int32_t freePathInDropFolder(const std::string &dropFolder, const std::string &name,
                             std::string *path) {
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int32_t number = 0; number <= kLastNameSuffix; ++number) {
    *path = dropFolder + "/" + base + (number == 0 ? "" : " " + std::to_string(number)) + extension;
    if (!entryExists(*path))
      return 0;
  }
  return kDuplicateFileError;
}

// The HFS-style path of a POSIX path, as the drop text.
int32_t hfsPathText(const std::string &posixPath, tbx::Text &text) {
  if (posixPath.empty())
    return kBadNameError;
  const auto url = NSRef<CFURLRef>::adopt(createFileUrl(posixPath, false));
  if (!url)
    return kNoUrlError;
  const auto hfsPath =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url.get(), kCFURLHFSPathStyle));
  if (!hfsPath)
    return kNoUrlError;
  return cfStringToText(hfsPath.get(), text);
}

// Receives the item's promised file, when it has one, into the drop folder; the drop text
// becomes its HFS-style path.
int32_t receivePromisedFile(PasteboardRef pasteboard, PasteboardItemID item, tbx::Text &dropText,
                            bool *handled, bool *hasPromise) {
  *hasPromise = false;
  std::string dropFolder, pasteFolder;
  if (int32_t status = getTempDropFolder(&dropFolder, ""); status != 0)
    return status;
  if (int32_t status = getTempDropFolder(&pasteFolder, kPasteLocationSuffix); status != 0)
    return status;
  int32_t status = setPasteLocation(pasteboard, pasteFolder);
  if (status == 0) {
    PasteboardFlavorFlags flags = 0;
    CFDataRef contentTypeData = nullptr;
    status = PasteboardGetItemFlavorFlags(pasteboard, item, kPromisedContentTypeFlavor, &flags);
    if (status == 0)
      status = PasteboardCopyItemFlavorData(pasteboard, item, kPromisedContentTypeFlavor,
                                            &contentTypeData);
    const auto contentType = NSRef<CFDataRef>::adopt(contentTypeData);
    if (status == 0) {
      *hasPromise = true;
      setPasteLocation(pasteboard, pasteFolder);
      // Asking for the file's URL makes the source write the file, now or a little later.
      CFDataRef fileUrlData = nullptr;
      PasteboardCopyItemFlavorData(pasteboard, item, kPromisedFileUrlFlavor, &fileUrlData);
      const auto fileUrl = NSRef<CFDataRef>::adopt(fileUrlData);
      std::string name, received;
      status = waitForPromisedFile(pasteFolder, &name);
      if (status == 0)
        status = freePathInDropFolder(dropFolder, name, &received);
      if (status == 0)
        status = renamePaths((pasteFolder + "/" + name).c_str(), received.c_str());
      if (status == 0) {
        tbx::TextUniquePtr path;
        status = hfsPathText(received, *path);
        if (status == 0) {
          copyText(*path, dropText);
          *handled = true;
        }
      }
    }
  }
  // Every promise is delivered into an empty folder.
  deletePasteFolder(pasteFolder);
  return status;
}

// One element per flavour of the item: its type and its data read as Mac OS Roman.
int32_t writeItemFlavors(PasteboardRef pasteboard, PasteboardItemID item, tbx::Text &dropText,
                         bool *handled, CFStringRef *promisedFileToDelete) {
  std::string dropFolder;
  if (int32_t status = getTempDropFolder(&dropFolder, ""); status != 0)
    return status;
  if (int32_t status = setPasteLocation(pasteboard, dropFolder); status != 0)
    return status;
  CFArrayRef flavorTypes = nullptr;
  if (OSStatus status = PasteboardCopyItemFlavors(pasteboard, item, &flavorTypes); status != 0)
    return status;
  const auto types = NSRef<CFArrayRef>::adopt(flavorTypes);
  for (CFIndex index = 0; index < CFArrayGetCount(types.get()); ++index) {
    const auto type = static_cast<CFStringRef>(CFArrayGetValueAtIndex(types.get(), index));
    CFDataRef flavorData = nullptr;
    const OSStatus copied = PasteboardCopyItemFlavorData(pasteboard, item, type, &flavorData);
    const auto data = NSRef<CFDataRef>::adopt(flavorData);
    if (copied != noErr && copied != badPasteboardFlavorErr)
      continue;
    const UInt8 *bytes = data ? CFDataGetBytePtr(data.get()) : nullptr;
    const auto length = data ? static_cast<uint32_t>(CFDataGetLength(data.get())) : 0u;
    tbx::TextUniquePtr typeText, dataText;
    if (int32_t status = cfStringToText(type, *typeText); status != 0)
      return status;
    bytesToText(bytes, length, *dataText, kEncodingMacRoman, false);
    if (dropText.GetSize() != 0)
      appendCString("\r", dropText, kEncodingMacRoman);
    appendCString("<dragflavordata flavorname=", dropText, kEncodingMacRoman);
    appendText(*typeText, dropText);
    appendCString(" >", dropText, kEncodingMacRoman);
    // The host's own clipboard snippet is never handed to a script.
    if (textContainsCString(*dataText, "<tbxmlsnippet"))
      return kHostClipboardSnippetError;
    appendText(*dataText, dropText);
    appendCString("</dragflavordata>", dropText, kEncodingMacRoman);
    *handled = true;
    if (CFEqual(type, kPromisedFileUrlFlavor)) {
      if (*promisedFileToDelete != nullptr)
        CFRelease(*promisedFileToDelete);
      *promisedFileToDelete = length == 0
                                  ? nullptr
                                  : CFStringCreateWithBytes(kCFAllocatorDefault, bytes, length,
                                                            kCFStringEncodingUTF8, false);
    }
  }
  return 0;
}

} // namespace

int32_t getTempDropFolder(std::string *folderPath, const char *suffix) {
  // The user's own temporary folder: never a folder other users can reach when TMPDIR is unset.
  NSRef<CFStringRef> temporary = NSTemporaryDirectory();
  if (!temporary)
    return kPermissionError;
  const std::unique_ptr<char[]> base(cfStringToNewUtf8(temporary.get()));
  if (!base)
    return kUnreadablePathError;
  std::string path(base.get());
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  path += path == "/" ? "" : "/";
  path += kDropFolderName;
  for (const char *byte = suffix; byte != nullptr && *byte != '\0'; ++byte)
    path.push_back(static_cast<unsigned char>(*byte) >= 0x80 ? '*' : *byte);
  // Another user, or a link put in its place, must not receive what is dropped: the folder is
  // this user's (any folder on a disk whose mount gives every item one owner and mode, where none
  // can be more private), looked at and tightened through its descriptor. Such a disk may refuse
  // the tightening.
  const UniqueDescriptor folder(TBXOpenPrivateFolderAtPath(path, 07777, true));
  struct stat status {};
  if (!folder.valid())
    return errno == ELOOP || errno == ENOTDIR || errno == EPERM ? kPermissionError : errnoToOSErr();
  if (fstat(folder.get(), &status) != 0)
    return errnoToOSErr();
  if ((status.st_mode & 077) != 0 && fchmod(folder.get(), 0700) != 0 &&
      !TBXDiskFixesOwnersModesAndTimes(folder.get(), errno))
    return errnoToOSErr();
  *folderPath = path;
  return 0;
}

int32_t readDragPasteboard(PasteboardRef pasteboard, tbx::Text &dropText,
                           CFStringRef *promisedFileToDelete) {
  ItemCount count = 0;
  if (OSStatus status = PasteboardGetItemCount(pasteboard, &count); status != noErr)
    return status;
  bool handled = false;
  int32_t status = 0;
  for (ItemCount index = 1; index <= count && status == 0; ++index) {
    PasteboardItemID item = nullptr;
    status = PasteboardGetItemIdentifier(pasteboard, static_cast<CFIndex>(index), &item);
    if (status != 0)
      break;
    bool hasPromise = false;
    const bool handledBefore = handled;
    status = receivePromisedFile(pasteboard, item, dropText, &handled, &hasPromise);
    // Once the drop is handled, an item without a promise ends the reading with its error.
    if (hasPromise || handledBefore)
      continue;
    status = writeItemFlavors(pasteboard, item, dropText, &handled, promisedFileToDelete);
  }
  return status;
}

int32_t readDropPasteboard(const char *, void *pasteboard, CFMutableStringRef resultText,
                           CFStringRef *promisedFileToDelete) {
  if (promisedFileToDelete == nullptr)
    return kParameterError;
  *promisedFileToDelete = nullptr;
  if (pasteboard == nullptr)
    return 0;
  return statusWithoutThrowing([&]() -> int32_t {
    tbx::TextUniquePtr dropText;
    const int32_t status =
        readDragPasteboard(static_cast<PasteboardRef>(pasteboard), *dropText, promisedFileToDelete);
    // Nothing of a drag holding the host's clipboard snippet reaches the script.
    if (status == kHostClipboardSnippetError) {
      if (*promisedFileToDelete != nullptr)
        CFRelease(*promisedFileToDelete);
      *promisedFileToDelete = nullptr;
      return status;
    }
    CFStringRef text = nullptr;
    if (textToCFString(*dropText, &text) == 0) {
      CFStringAppend(resultText, text);
      CFRelease(text);
    }
    return status;
  });
}

} // namespace varnel
