// Reading a drag's pasteboard for a drop zone: promised files received into the private drop
// folder, and any other data written as tagged flavour elements.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>
#include <string>

namespace varnel {

inline constexpr const char *kDropFolderName = "VarnelTEMPDRAGFOLDER";
inline constexpr const char *kPasteLocationSuffix = "_2";
inline constexpr int32_t kHostClipboardSnippetError = -1000;
inline constexpr int32_t kPromisedFileWaitTicks = 300;

// The drop folder of that suffix ("" or "_2") inside the user's private temporary folder,
// created with mode 0700 when missing, and taken only as a real folder (no link) of this user, or
// as any folder of a disk whose mount gives every item one owner and mode, where none can be more
// private (TBXIsPrivateAsItsDiskAllows).
int32_t getTempDropFolder(std::string *folderPath, const char *suffix);

// The pasteboard callback of the drop zone: appends the drop text of the pasteboard to the
// result text, except after a host clipboard snippet (-1000).
int32_t readDropPasteboard(const char *unused, void *pasteboard, CFMutableStringRef resultText,
                           CFStringRef *promisedFileToDelete);
// The drop text of the pasteboard's items.
int32_t readDragPasteboard(PasteboardRef pasteboard, tbx::Text &dropText,
                           CFStringRef *promisedFileToDelete);

} // namespace varnel
