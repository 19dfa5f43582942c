// Capture sessions, device inputs and video data outputs: the session opens its input's device
// as a stream while it runs and fans the frames out to its outputs.
#include <AVFoundation/AVCaptureSession.h>

#include <AVFoundation/AVCaptureBacking.h>
#include <AVFoundation/AVError.h>

#include <algorithm>

namespace {

// Streams one capture device while the session runs and passes its frames to the video outputs,
// which call their delegates on queues the client chose. Frames arrive on the backing's thread and
// go through distribute to TBXReceiveFrame, which dispatches callDelegate. Changes to the input or
// the running state hold configuration_ until updateStream has brought the stream in line. mutex_
// covers only short accesses to the session's state, since the frame path takes it too; where both
// are needed, configuration_ comes first.
struct FrameSize {
  int width;
  int height;
};

FrameSize sizeOfPreset(CFStringRef preset) {
  if (CFEqual(preset, AVCaptureSessionPreset640x480))
    return {640, 480};
  if (CFEqual(preset, AVCaptureSessionPresetMedium))
    return {480, 360};
  if (CFEqual(preset, AVCaptureSessionPresetLow))
    return {192, 144};
  return {1280, 720};
}

template <typename Object>
bool holds(const std::vector<NSRef<Object *>> &list, const Object *object) {
  return std::any_of(list.begin(), list.end(),
                     [&](const NSRef<Object *> &kept) { return kept.get() == object; });
}

template <typename Object> void drop(std::vector<NSRef<Object *>> &list, const Object *object) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const NSRef<Object *> &kept) { return kept.get() == object; }),
             list.end());
}

} // namespace

NSRef<AVCaptureDeviceInput *>
AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice *device, NSRef<CFErrorRef> *error) {
  // Stands when the device is null or disconnected; otherwise checkOpen replaces it with 0 or its
  // own error number.
  long failure = AVErrorDeviceNotConnected;
  if (device != nullptr && device->isConnected())
    failure = TBXCaptureBackingInUse()->checkOpen(device->TBXUniqueID());
  if (failure == 0)
    return NSObject::make<AVCaptureDeviceInput>(device);
  if (error != nullptr)
    *error =
        NSRef<CFErrorRef>::adopt(CFErrorCreate(nullptr, AVFoundationErrorDomain, failure, nullptr));
  return nullptr;
}

AVCaptureVideoDataOutput::AVCaptureVideoDataOutput() = default;

AVCaptureVideoDataOutput::~AVCaptureVideoDataOutput() {
  if (queue_ != nullptr)
    dispatch_release(queue_);
}

void AVCaptureVideoDataOutput::setVideoSettings(CFDictionaryRef settings) {
  std::lock_guard lock(stateMutex_);
  // A copy, so later changes to a mutable dictionary by the caller have no effect here.
  videoSettings_ = settings == nullptr
                       ? nullptr
                       : NSRef<CFDictionaryRef>::adopt(CFDictionaryCreateCopy(nullptr, settings));
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate(
    AVCaptureVideoDataOutputSampleBufferDelegate *delegate, dispatch_queue_t queue) {
  // Waits for a delegate call in progress, so the old delegate is no longer called once this
  // returns. Frames already dispatched go to the new delegate, though still on the old queue.
  // callDelegate takes the two mutexes in the same order.
  std::lock_guard call(callMutex_);
  std::lock_guard lock(stateMutex_);
  // Retained before the old queue is released, so passing the same queue again cannot free it.
  if (queue != nullptr)
    dispatch_retain(queue);
  if (queue_ != nullptr)
    dispatch_release(queue_);
  queue_ = queue;
  delegate_ = delegate;
}

AVCaptureVideoDataOutputSampleBufferDelegate *
AVCaptureVideoDataOutput::sampleBufferDelegate() const {
  std::lock_guard lock(stateMutex_);
  return delegate_;
}

dispatch_queue_t AVCaptureVideoDataOutput::sampleBufferCallbackQueue() const {
  std::lock_guard lock(stateMutex_);
  return queue_;
}

void AVCaptureVideoDataOutput::TBXReceiveFrame(CMSampleBufferRef frame) {
  if (frame == nullptr || !connection()->isEnabled())
    return;
  std::lock_guard lock(stateMutex_);
  if (delegate_ == nullptr || queue_ == nullptr)
    return;
  // pending_ counts frames dispatched and not yet finished, including the one the delegate is
  // handling. When late frames are discarded, a second frame arriving before the first call
  // returns is dropped and counted in discarded_.
  if (alwaysDiscardsLateVideoFrames_ && pending_ > 0) {
    discarded_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ++pending_;
  // The frame is only borrowed from the backing, so it is retained until the delegate has had it.
  // The self reference likewise keeps the output alive for the dispatched call.
  CFRetain(frame);
  NSRef<AVCaptureVideoDataOutput *> self = NSRef<AVCaptureVideoDataOutput *>::retain(this);
  dispatch_async(queue_, [self, frame] {
    self->callDelegate(frame);
    CFRelease(frame);
  });
}

void AVCaptureVideoDataOutput::callDelegate(CMSampleBufferRef frame) {
  {
    std::lock_guard call(callMutex_);
    // Read at call time rather than at dispatch, so a delegate cleared in between is not called.
    AVCaptureVideoDataOutputSampleBufferDelegate *delegate = sampleBufferDelegate();
    if (delegate != nullptr)
      delegate->captureOutputDidOutputSampleBufferFromConnection(this, frame, connection());
  }
  std::lock_guard lock(stateMutex_);
  --pending_;
}

AVCaptureSession::AVCaptureSession() = default;

AVCaptureSession::~AVCaptureSession() {
  std::lock_guard configuration(configuration_);
  // Ends the stream before the members are destroyed, since its sink uses this object's mutex and
  // outputs.
  stream_.reset();
}

bool AVCaptureSession::canSetSessionPreset(CFStringRef preset) const {
  if (preset == nullptr)
    return false;
  for (CFStringRef known :
       {AVCaptureSessionPresetHigh, AVCaptureSessionPresetMedium, AVCaptureSessionPresetLow,
        AVCaptureSessionPreset640x480, AVCaptureSessionPreset1280x720}) {
    if (CFEqual(preset, known))
      return true;
  }
  return false;
}

void AVCaptureSession::setSessionPreset(CFStringRef preset) {
  if (!canSetSessionPreset(preset))
    return;
  std::lock_guard lock(mutex_);
  // Only stored here; updateStream reads the size when it next opens a device.
  preset_ = NSRef<CFStringRef>::retain(preset);
}

CFStringRef AVCaptureSession::sessionPreset() const {
  std::lock_guard lock(mutex_);
  return preset_.get();
}

bool AVCaptureSession::canAddInput(AVCaptureInput *input) const {
  std::lock_guard lock(mutex_);
  // One input at most, and only a device input: updateStream relies on this for its static_cast.
  return dynamic_cast<AVCaptureDeviceInput *>(input) != nullptr && inputs_.empty();
}

void AVCaptureSession::addInput(AVCaptureInput *input) {
  if (!canAddInput(input))
    return;
  std::lock_guard configuration(configuration_);
  {
    std::lock_guard lock(mutex_);
    inputs_.push_back(NSRef<AVCaptureInput *>::retain(input));
  }
  updateStream();
}

void AVCaptureSession::removeInput(AVCaptureInput *input) {
  std::lock_guard configuration(configuration_);
  {
    std::lock_guard lock(mutex_);
    drop(inputs_, input);
  }
  updateStream();
}

std::vector<NSRef<AVCaptureInput *>> AVCaptureSession::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool AVCaptureSession::canAddOutput(AVCaptureOutput *output) const {
  std::lock_guard lock(mutex_);
  return output != nullptr && !holds(outputs_, output);
}

void AVCaptureSession::addOutput(AVCaptureOutput *output) {
  if (!canAddOutput(output))
    return;
  std::lock_guard lock(mutex_);
  outputs_.push_back(NSRef<AVCaptureOutput *>::retain(output));
}

void AVCaptureSession::removeOutput(AVCaptureOutput *output) {
  std::lock_guard lock(mutex_);
  drop(outputs_, output);
}

std::vector<NSRef<AVCaptureOutput *>> AVCaptureSession::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

void AVCaptureSession::startRunning() {
  std::lock_guard configuration(configuration_);
  {
    std::lock_guard lock(mutex_);
    // Records the request, not its success: without an input no stream opens until addInput calls
    // updateStream.
    running_ = true;
  }
  updateStream();
}

void AVCaptureSession::stopRunning() {
  std::lock_guard configuration(configuration_);
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  updateStream();
}

bool AVCaptureSession::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void AVCaptureSession::updateStream() {
  // Callers hold configuration_, which keeps the input, and with it this unretained pointer, in
  // place after mutex_ is released.
  AVCaptureDevice *wanted = nullptr;
  FrameSize size{};
  {
    std::lock_guard lock(mutex_);
    if (running_ && !inputs_.empty())
      wanted = static_cast<AVCaptureDeviceInput *>(inputs_.front().get())->device();
    size = sizeOfPreset(preset_.get());
  }
  // Nothing to do when the right device is already streaming or none is wanted. After a failed
  // start both stream_ and streamDevice_ are null, so the next call tries again.
  if (wanted == streamDevice_ && (stream_ != nullptr) == (wanted != nullptr))
    return;
  // The old stream ends outside mutex_: a frame on its way may still need it.
  stream_.reset();
  streamDevice_ = nullptr;
  if (wanted == nullptr)
    return;
  stream_ =
      TBXCaptureBackingInUse()->startStream(wanted->TBXUniqueID(), size.width, size.height,
                                            [this](CMSampleBufferRef frame) { distribute(frame); });
  if (stream_)
    streamDevice_ = wanted;
}

void AVCaptureSession::distribute(CMSampleBufferRef frame) {
  // outputs() returns a retained copy, so mutex_ is free while frames are delivered and an output
  // removed meanwhile stays alive until the loop ends.
  for (auto &output : outputs()) {
    if (auto *video = dynamic_cast<AVCaptureVideoDataOutput *>(output.get()))
      video->TBXReceiveFrame(frame);
  }
}
