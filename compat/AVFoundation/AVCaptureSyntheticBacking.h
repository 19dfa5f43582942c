// A capture backing that tests drive: cameras are plugged and unplugged by name, and frames of
// chosen sizes, pixel formats, times and faults are sent to whichever session streams them.
#pragma once

#include <AVFoundation/AVCaptureBacking.h>
#include <CoreVideo/CVPixelBuffer.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class TBXSyntheticCaptureBacking : public TBXCaptureBacking,
                                   public std::enable_shared_from_this<TBXSyntheticCaptureBacking> {
public:
  struct Frame {
    OSType pixelFormat = kCVPixelFormatType_32ARGB;
    size_t width = 4;
    size_t height = 3;
    // Every byte of the pixels.
    uint8_t fill = 0x80;
    // The host time (mach_absolute_time) at which the frame arrives; 0 leaves the clock alone.
    uint64_t hostTime = 0;
    CMItemCount sampleCount = 1;
    bool valid = true;
    bool dataReady = true;
    bool lockable = true;
  };

  // Each plug and unplug is announced as the platform announces it.
  void plug(const std::string &name, bool muxed = false);
  void unplug(const std::string &name);
  // A camera that is present but cannot be opened (another program holds it).
  void setBusy(const std::string &name, bool busy);
  // Sends a frame of the named camera to its stream, on the calling thread; false when the
  // camera is not streaming.
  bool send(const std::string &name, const Frame &frame);
  bool isStreaming(const std::string &name) const;

  // Makes the frames' host times the process's host clock (TBXDriveHostClock) until the backing
  // goes away or useRealClock is called.
  void driveHostClock(uint64_t start);
  void useRealClock();
  ~TBXSyntheticCaptureBacking() override;

  std::vector<TBXCaptureDeviceDescription> devices() override;
  long checkOpen(const std::string &uniqueID) override;
  std::unique_ptr<TBXCaptureStream> startStream(const std::string &uniqueID, int width, int height,
                                                FrameSink sink) override;

private:
  struct Camera {
    TBXCaptureDeviceDescription description;
    bool busy = false;
  };
  class Stream;
  friend class Stream;
  static uint64_t readClock(void *context);

  mutable std::recursive_mutex mutex_;
  std::vector<Camera> cameras_;
  std::map<std::string, FrameSink> sinks_;
  unsigned nextID_ = 1;
  std::atomic<uint64_t> hostTime_{0};
  bool drivesClock_ = false;
};
