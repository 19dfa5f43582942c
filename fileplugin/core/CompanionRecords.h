// The three records that cross between the file plug-in and its companion bundle, and the
// signatures of the bundle's exports. Both sides are built from this one header; every offset is
// fixed, as the two binaries are built apart.
#pragma once

#include "fileplugin/core/FunctionIds.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

namespace varnel {

// The request the companion bundle's dispatcher serves: made on the caller's stack, zeroed and
// filled before each call.
struct CocoaDispatchRequest {
  int32_t code;
  int32_t zero;
  const char *switches;        // zero-terminated UTF-8, owned by the caller
  CFStringRef sourcePath;      // POSIX path
  CFStringRef destinationPath; // POSIX path (movie metadata)
  CFStringRef value;           // metadata value text (movie metadata)
  uint64_t unused[6];
  const void *image; // the movie frame the bundle makes (thumbnail); the caller releases it
  CFMutableStringRef signingText; // the caller's empty string the bundle appends to (code signing)
};
static_assert(sizeof(CocoaDispatchRequest) == 104);
static_assert(offsetof(CocoaDispatchRequest, switches) == 8);
static_assert(offsetof(CocoaDispatchRequest, sourcePath) == 16);
static_assert(offsetof(CocoaDispatchRequest, destinationPath) == 24);
static_assert(offsetof(CocoaDispatchRequest, value) == 32);
static_assert(offsetof(CocoaDispatchRequest, image) == 88);
static_assert(offsetof(CocoaDispatchRequest, signingText) == 96);

// Called by the drop zone once an accepted drop has filled the result text: the track data and
// the path of a promised file (or null), whose ownership passes to the plug-in.
using DropCallback = int32_t (*)(void *trackData, CFStringRef promisedFilePath);
// Reads the drag's Carbon pasteboard into the result text and may store a promised file's path.
using ReadDropPasteboardCallback = int32_t (*)(const char *unused, void *pasteboard,
                                               CFMutableStringRef resultText,
                                               CFStringRef *promisedFilePath);

// Filled by the plug-in before it asks for a drop zone; the bundle writes only the view.
struct DragHandlerInitRecord {
  int32_t hostVersionCode; // 16000, 17000, 18000 or another value
  int32_t unusedAfterCode;
  CFMutableStringRef resultText; // the plug-in's string the dropped paths are appended to
  void *trackData;               // handed back in the drop callback
  void *dropZoneView;            // out: the drop-zone view
  uint8_t useCopyCursor;
  uint8_t allowMoreDragTypes; // promised files and mail messages
  uint8_t unusedFlags[6];
  ReadDropPasteboardCallback readDropPasteboard;
  uint8_t insideScrolledContent;
  uint8_t unusedTail[7];
};
static_assert(sizeof(DragHandlerInitRecord) == 56);
static_assert(offsetof(DragHandlerInitRecord, resultText) == 8);
static_assert(offsetof(DragHandlerInitRecord, trackData) == 16);
static_assert(offsetof(DragHandlerInitRecord, dropZoneView) == 24);
static_assert(offsetof(DragHandlerInitRecord, useCopyCursor) == 32);
static_assert(offsetof(DragHandlerInitRecord, allowMoreDragTypes) == 33);
static_assert(offsetof(DragHandlerInitRecord, readDropPasteboard) == 40);
static_assert(offsetof(DragHandlerInitRecord, insideScrolledContent) == 48);

// A movie's properties: zeroed by the plug-in, filled by the bundle.
struct MoviePropertiesRecord {
  int16_t width;
  int16_t height;
  int32_t duration;    // in time-scale units
  int32_t currentTime; // in: from the plug-in's movie header pass
  int32_t timeScale;   // units per second
  int32_t trackCount;
  uint32_t videoCodecType;
  char videoCodecName[256];
  uint32_t audioCodecType;
  char audioCodecName[256];
  char beginTimecode[256];
  char currentTimecode[256]; // only when computeCurrentTimecode is set
  char endTimecode[256];
  int32_t preferredRate; // 16.16 fixed point
  int32_t frameCount;
  uint8_t unusedAfterFrameCount[4];
  double frameRate;
  int64_t dataSize; // the sum of every track's sample data length
  uint8_t computeCurrentTimecode;
  uint8_t unusedTail[7];
};
static_assert(sizeof(MoviePropertiesRecord) == 1344);
static_assert(offsetof(MoviePropertiesRecord, height) == 2);
static_assert(offsetof(MoviePropertiesRecord, duration) == 4);
static_assert(offsetof(MoviePropertiesRecord, currentTime) == 8);
static_assert(offsetof(MoviePropertiesRecord, timeScale) == 12);
static_assert(offsetof(MoviePropertiesRecord, trackCount) == 16);
static_assert(offsetof(MoviePropertiesRecord, videoCodecType) == 20);
static_assert(offsetof(MoviePropertiesRecord, videoCodecName) == 24);
static_assert(offsetof(MoviePropertiesRecord, audioCodecType) == 280);
static_assert(offsetof(MoviePropertiesRecord, audioCodecName) == 284);
static_assert(offsetof(MoviePropertiesRecord, beginTimecode) == 540);
static_assert(offsetof(MoviePropertiesRecord, currentTimecode) == 796);
static_assert(offsetof(MoviePropertiesRecord, endTimecode) == 1052);
static_assert(offsetof(MoviePropertiesRecord, preferredRate) == 1308);
static_assert(offsetof(MoviePropertiesRecord, frameCount) == 1312);
static_assert(offsetof(MoviePropertiesRecord, frameRate) == 1320);
static_assert(offsetof(MoviePropertiesRecord, dataSize) == 1328);
static_assert(offsetof(MoviePropertiesRecord, computeCurrentTimecode) == 1336);

// The field bounds handed to the drop-zone installer by value, as an NSRect.
struct DropZoneBounds {
  double x, y, width, height;
};

// The exports, as the plug-in binds them. Every one answers an int32.
using VersionFunction = int32_t (*)();
using GetMoviePropertiesFunction = int32_t (*)(CFStringRef, MoviePropertiesRecord *);
using InitDragHandlerFunction = int32_t (*)(DropCallback, DragHandlerInitRecord *, DropZoneBounds);
using RemoveDragHandlerFunction = int32_t (*)(void *);
using CocoaDispatcherFunction = int32_t (*)(CocoaDispatchRequest *);

// The request codes the dispatcher serves: the plug-in's function and step ids.
inline constexpr int32_t kMovieFrameImageRequest = kCreateThumbnailId;
inline constexpr int32_t kCodeSignInfoRequest = kGetCodeSignInfoId;
inline constexpr int32_t kSetMovieMetadataRequest = kSetMovieMetaDataId;
inline constexpr int32_t kSetMovieMetadataStepRequest = kSetMovieMetaDataStepId;

// The interface version the bundle answers; the plug-in takes only a bundle above the one before.
inline constexpr int32_t kCompanionBundleInterfaceVersion = 1255;

} // namespace varnel
