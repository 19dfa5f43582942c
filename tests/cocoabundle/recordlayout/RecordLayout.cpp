// Prints each shared record as one JSON object: its size and the offset of every field by name.
#include "fileplugin/core/CompanionRecords.h"

#include <cstddef>
#include <cstdio>

#define FIELD(Record, field) std::printf(", \"%s\": %zu", #field, offsetof(Record, field))

int main() {
  using namespace varnel;
  std::printf("{\"CocoaDispatchRequest\": {\"size\": %zu", sizeof(CocoaDispatchRequest));
  FIELD(CocoaDispatchRequest, code);
  FIELD(CocoaDispatchRequest, switches);
  FIELD(CocoaDispatchRequest, sourcePath);
  FIELD(CocoaDispatchRequest, destinationPath);
  FIELD(CocoaDispatchRequest, value);
  FIELD(CocoaDispatchRequest, image);
  FIELD(CocoaDispatchRequest, signingText);
  std::printf("},\n \"DragHandlerInitRecord\": {\"size\": %zu", sizeof(DragHandlerInitRecord));
  FIELD(DragHandlerInitRecord, hostVersionCode);
  FIELD(DragHandlerInitRecord, resultText);
  FIELD(DragHandlerInitRecord, trackData);
  FIELD(DragHandlerInitRecord, dropZoneView);
  FIELD(DragHandlerInitRecord, useCopyCursor);
  FIELD(DragHandlerInitRecord, allowMoreDragTypes);
  FIELD(DragHandlerInitRecord, readDropPasteboard);
  FIELD(DragHandlerInitRecord, insideScrolledContent);
  std::printf("},\n \"MoviePropertiesRecord\": {\"size\": %zu", sizeof(MoviePropertiesRecord));
  FIELD(MoviePropertiesRecord, width);
  FIELD(MoviePropertiesRecord, height);
  FIELD(MoviePropertiesRecord, duration);
  FIELD(MoviePropertiesRecord, currentTime);
  FIELD(MoviePropertiesRecord, timeScale);
  FIELD(MoviePropertiesRecord, trackCount);
  FIELD(MoviePropertiesRecord, videoCodecType);
  FIELD(MoviePropertiesRecord, videoCodecName);
  FIELD(MoviePropertiesRecord, audioCodecType);
  FIELD(MoviePropertiesRecord, audioCodecName);
  FIELD(MoviePropertiesRecord, beginTimecode);
  FIELD(MoviePropertiesRecord, currentTimecode);
  FIELD(MoviePropertiesRecord, endTimecode);
  FIELD(MoviePropertiesRecord, preferredRate);
  FIELD(MoviePropertiesRecord, frameCount);
  FIELD(MoviePropertiesRecord, frameRate);
  FIELD(MoviePropertiesRecord, dataSize);
  FIELD(MoviePropertiesRecord, computeCurrentTimecode);
  std::printf("}}\n");
  return 0;
}
