// Where capture devices and their frames come from: Video4Linux by default, or a backing a test
// puts in place (TBXSyntheticCaptureBacking).
#pragma once

#include <CoreMedia/CMSampleBuffer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TBXCaptureDeviceDescription {
  std::string uniqueID;
  // Empty for a device without a name.
  std::string localizedName;
  // A device of media type muxed (video with sound) rather than video.
  bool muxed = false;
};

// The frames of one opened device; no frame reaches the sink once the stream is destroyed.
class TBXCaptureStream {
public:
  virtual ~TBXCaptureStream() = default;
};

class TBXCaptureBacking {
public:
  // Called on a thread of the backing (or the test's) with each frame: a sample buffer of one
  // image buffer, borrowed for the call.
  typedef std::function<void(CMSampleBufferRef frame)> FrameSink;

  virtual ~TBXCaptureBacking() = default;
  // The devices present now, in order.
  virtual std::vector<TBXCaptureDeviceDescription> devices() = 0;
  // 0 when the device can be opened now, else the AVError number saying why not.
  virtual long checkOpen(const std::string &uniqueID) = 0;
  // Starts the device's frames, about width by height, into sink; null when it cannot start.
  virtual std::unique_ptr<TBXCaptureStream> startStream(const std::string &uniqueID, int width,
                                                        int height, FrameSink sink) = 0;
};

// Puts a backing in place for the whole process, forgetting the devices known so far without
// announcing them; null goes back to Video4Linux.
void TBXSetCaptureBacking(std::shared_ptr<TBXCaptureBacking> backing);
std::shared_ptr<TBXCaptureBacking> TBXCaptureBackingInUse();
// A backing calls this when its devices may have changed: each device connected or disconnected
// since the last look is announced through the default notification centre.
void TBXCaptureDevicesChanged();
