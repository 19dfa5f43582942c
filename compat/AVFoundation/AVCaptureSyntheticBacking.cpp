// The test-driven capture backing.
#include <AVFoundation/AVCaptureSyntheticBacking.h>

#include <AVFoundation/AVError.h>
#include <mach/mach_time.h>

#include <algorithm>
#include <vector>

// Keeps a list of made-up cameras and a map from camera id to the sink of its running stream.
// startStream fills the map, send finds a sink by camera name and calls it directly with a sample
// built on the spot, and unplug or the Stream's destructor takes the entry out. One recursive
// mutex guards both, so code run by a sink can query the backing on the same thread. The frame
// time is an atomic, which readClock reads without that lock.
class TBXSyntheticCaptureBacking::Stream : public TBXCaptureStream {
public:
  Stream(std::shared_ptr<TBXSyntheticCaptureBacking> backing, std::string uniqueID)
      : backing_(std::move(backing)), uniqueID_(std::move(uniqueID)) {}
  ~Stream() override {
    std::lock_guard lock(backing_->mutex_);
    // Does nothing when unplug has taken the sink out already; each plug makes a new id, so no
    // other camera's sink is hit.
    backing_->sinks_.erase(uniqueID_);
  }

private:
  // Keeps the backing, and with it the mutex the destructor locks, alive as long as the stream.
  std::shared_ptr<TBXSyntheticCaptureBacking> backing_;
  std::string uniqueID_;
};

namespace {

// The first argument is the vector that send passes as context, not the address of its bytes. It
// runs when the image is freed, which can be after send returns if the image was retained.
void releasePixels(void *pixels, const void *) {
  delete static_cast<std::vector<uint8_t> *>(pixels);
}

} // namespace

TBXSyntheticCaptureBacking::~TBXSyntheticCaptureBacking() {
  // The clock holds a bare pointer to this object, so it must be let go first.
  useRealClock();
}

void TBXSyntheticCaptureBacking::plug(const std::string &name, bool muxed) {
  {
    std::lock_guard lock(mutex_);
    Camera camera;
    camera.description.uniqueID = "synthetic-" + std::to_string(nextID_++);
    camera.description.localizedName = name;
    camera.description.muxed = muxed;
    cameras_.push_back(camera);
  }
  // Announced after the lock is released, so that other threads can call devices meanwhile without
  // waiting.
  TBXCaptureDevicesChanged();
}

void TBXSyntheticCaptureBacking::unplug(const std::string &name) {
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(cameras_.begin(), cameras_.end(), [&](const Camera &camera) {
      return camera.description.localizedName == name;
    });
    if (found == cameras_.end())
      return;
    sinks_.erase(found->description.uniqueID);
    cameras_.erase(found);
  }
  TBXCaptureDevicesChanged();
}

void TBXSyntheticCaptureBacking::setBusy(const std::string &name, bool busy) {
  std::lock_guard lock(mutex_);
  for (Camera &camera : cameras_) {
    if (camera.description.localizedName == name)
      camera.busy = busy;
  }
}

std::vector<TBXCaptureDeviceDescription> TBXSyntheticCaptureBacking::devices() {
  std::lock_guard lock(mutex_);
  std::vector<TBXCaptureDeviceDescription> present;
  for (const Camera &camera : cameras_)
    present.push_back(camera.description);
  return present;
}

long TBXSyntheticCaptureBacking::checkOpen(const std::string &uniqueID) {
  std::lock_guard lock(mutex_);
  for (const Camera &camera : cameras_) {
    if (camera.description.uniqueID == uniqueID)
      return camera.busy ? long(AVErrorDeviceInUseByAnotherApplication) : 0L;
  }
  return AVErrorDeviceNotConnected;
}

std::unique_ptr<TBXCaptureStream>
TBXSyntheticCaptureBacking::startStream(const std::string &uniqueID, int, int, FrameSink sink) {
  if (checkOpen(uniqueID) != 0)
    return nullptr;
  std::lock_guard lock(mutex_);
  // One stream a camera: a second is refused while the first has its sink here.
  if (sinks_.count(uniqueID) != 0)
    return nullptr;
  sinks_[uniqueID] = std::move(sink);
  return std::make_unique<Stream>(shared_from_this(), uniqueID);
}

bool TBXSyntheticCaptureBacking::isStreaming(const std::string &name) const {
  std::lock_guard lock(mutex_);
  for (const Camera &camera : cameras_) {
    if (camera.description.localizedName == name)
      return sinks_.count(camera.description.uniqueID) != 0;
  }
  return false;
}

bool TBXSyntheticCaptureBacking::send(const std::string &name, const Frame &frame) {
  // Held while the sink runs, so that a stream cannot end under a frame on its way.
  std::lock_guard lock(mutex_);
  const FrameSink *sink = nullptr;
  for (const Camera &camera : cameras_) {
    auto found = sinks_.find(camera.description.uniqueID);
    if (camera.description.localizedName == name && found != sinks_.end())
      sink = &found->second;
  }
  if (sink == nullptr)
    return false;
  if (frame.hostTime != 0)
    hostTime_ = frame.hostTime;

  const size_t bytesPerRow = frame.width * 4;
  // Four bytes a pixel whatever the format, so the default 4 by 3 frame takes 48; the minimum of
  // one byte keeps data() non-null for an empty frame.
  auto *pixels =
      new std::vector<uint8_t>(std::max<size_t>(bytesPerRow * frame.height, 1), frame.fill);
  CVPixelBufferRef image = nullptr;
  CVPixelBufferCreateWithBytes(nullptr, frame.width, frame.height, frame.pixelFormat,
                               pixels->data(), bytesPerRow, releasePixels, pixels, nullptr, &image);
  TBXCVPixelBufferSetLockFails(image, !frame.lockable);
  // Host time counts as nanoseconds here: 2500000000 becomes 2.5 seconds. A frame with hostTime 0
  // repeats the last time.
  CMSampleTimingInfo timing{kCMTimeInvalid, CMTimeMake(int64_t(hostTime_.load()), 1000000000),
                            kCMTimeInvalid};
  CMSampleBufferRef sample = nullptr;
  CMSampleBufferCreateForImageBuffer(nullptr, image, frame.dataReady, nullptr, nullptr, nullptr,
                                     &timing, &sample);
  if (frame.sampleCount != 1)
    TBXCMSampleBufferSetNumSamples(sample, frame.sampleCount);
  if (!frame.valid)
    CMSampleBufferInvalidate(sample);
  (*sink)(sample);
  CFRelease(sample);
  CVPixelBufferRelease(image);
  return true;
}

uint64_t TBXSyntheticCaptureBacking::readClock(void *context) {
  return static_cast<TBXSyntheticCaptureBacking *>(context)->hostTime_.load();
}

void TBXSyntheticCaptureBacking::driveHostClock(uint64_t start) {
  // Set before the clock is installed, so that its first reading is already start.
  hostTime_ = start;
  drivesClock_ = true;
  TBXDriveHostClock(readClock, this);
}

void TBXSyntheticCaptureBacking::useRealClock() {
  // A backing that never took over the clock leaves it alone when destroyed.
  if (drivesClock_)
    TBXDriveHostClock(nullptr, nullptr);
  drivesClock_ = false;
}
