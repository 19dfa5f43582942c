// Camera capture over the test-driven backing: device lists and their announcements, device
// inputs that cannot be made, sessions that stream their input's frames to outputs on the
// delegate's queue, late frames dropped, and the pixel and sample buffers that carry the frames.
#include <AVFoundation/AVCaptureSyntheticBacking.h>
#include <AVFoundation/AVFoundation.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/Foundation.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "compat/AVFoundation/AVCaptureV4L2Backing.h"

namespace {

std::string text(const NSRef<CFStringRef> &string) {
  return string ? NSString::UTF8String(string.get()) : "<none>";
}

std::vector<std::string> namesOf(CFStringRef mediaType) {
  std::vector<std::string> names;
  for (auto &device : AVCaptureDevice::devicesWithMediaType(mediaType))
    names.push_back(text(device->localizedName()));
  return names;
}

NSRef<AVCaptureDevice *> deviceNamed(const std::string &name) {
  for (CFStringRef type : {AVMediaTypeVideo, AVMediaTypeMuxed}) {
    for (auto &device : AVCaptureDevice::devicesWithMediaType(type)) {
      if (text(device->localizedName()) == name)
        return device;
    }
  }
  return nullptr;
}

void runMainQueue() {
  for (int pass = 0; pass < 100 && NSOperationQueue::mainQueue()->operationCount() > 0; ++pass)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
}

// Records the frames it gets; can hold the queue until released.
class FrameRecorder : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  void captureOutputDidOutputSampleBufferFromConnection(AVCaptureOutput *, CMSampleBufferRef frame,
                                                        AVCaptureConnection *connection) override {
    std::unique_lock lock(mutex);
    CVImageBufferRef image = CMSampleBufferGetImageBuffer(frame);
    sizes.push_back(std::to_string(CVPixelBufferGetWidth(image)) + "x" +
                    std::to_string(CVPixelBufferGetHeight(image)));
    labels.push_back(dispatch_queue_get_label(queueOfCall));
    connected = connection != nullptr;
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return !holding; });
  }
  void waitForEntered(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    holding = false;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sizes;
  std::vector<std::string> labels;
  dispatch_queue_t queueOfCall = nullptr;
  bool connected = false;
  bool holding = false;
  int entered = 0;
};

class CaptureTest : public ::testing::Test {
protected:
  void SetUp() override { TBXSetCaptureBacking(backing); }
  void TearDown() override {
    for (auto &observer : observers)
      NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    runMainQueue();
    TBXSetCaptureBacking(nullptr);
  }

  // A session streaming the named camera to an output whose delegate is the recorder.
  NSRef<AVCaptureSession *> streamingSession(const std::string &camera, dispatch_queue_t queue,
                                             NSRef<AVCaptureVideoDataOutput *> *outputOut) {
    NSRef<AVCaptureSession *> session = NSObject::make<AVCaptureSession>();
    NSRef<AVCaptureDeviceInput *> input =
        AVCaptureDeviceInput::deviceInputWithDevice(deviceNamed(camera).get(), nullptr);
    EXPECT_TRUE(input);
    session->addInput(input.get());
    NSRef<AVCaptureVideoDataOutput *> output = NSObject::make<AVCaptureVideoDataOutput>();
    recorder.queueOfCall = queue;
    output->setSampleBufferDelegate(&recorder, queue);
    session->addOutput(output.get());
    *outputOut = output;
    return session;
  }

  std::shared_ptr<TBXSyntheticCaptureBacking> backing =
      std::make_shared<TBXSyntheticCaptureBacking>();
  std::vector<NSRef<NSObject *>> observers;
  FrameRecorder recorder;
};

TEST_F(CaptureTest, ListsVideoAndMuxedDevicesInOrderKeepingTheirObjects) {
  backing->plug("Front");
  backing->plug("Deck", true);
  backing->plug("Back");
  EXPECT_EQ(namesOf(AVMediaTypeVideo), (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(namesOf(AVMediaTypeMuxed), (std::vector<std::string>{"Deck"}));
  EXPECT_TRUE(namesOf(AVMediaTypeAudio).empty());

  NSRef<AVCaptureDevice *> back = deviceNamed("Back");
  EXPECT_EQ(back.get(), deviceNamed("Back").get());
  EXPECT_TRUE(back->hasMediaType(AVMediaTypeVideo));
  EXPECT_FALSE(back->hasMediaType(AVMediaTypeMuxed));
  EXPECT_TRUE(back->isConnected());
  backing->unplug("Back");
  EXPECT_FALSE(back->isConnected());
  EXPECT_EQ(namesOf(AVMediaTypeVideo), (std::vector<std::string>{"Front"}));

  backing->plug("");
  auto video = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  ASSERT_EQ(video.size(), 2u);
  EXPECT_FALSE(video[1]->localizedName()) << "a device without a name has none";
}

TEST_F(CaptureTest, ConnectionsAndDisconnectionsAreAnnouncedOnTheMainQueue) {
  std::vector<std::string> heard;
  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  for (CFStringRef name :
       {AVCaptureDeviceWasConnectedNotification, AVCaptureDeviceWasDisconnectedNotification}) {
    observers.push_back(center->addObserverForName(
        name, nullptr, NSOperationQueue::mainQueue().get(), [&](NSNotification *notification) {
          auto *device = dynamic_cast<AVCaptureDevice *>(notification->object());
          heard.push_back(NSString::UTF8String(notification->name()) + std::string(" ") +
                          (device ? text(device->localizedName()) : "?"));
        }));
  }
  backing->plug("Front");
  backing->plug("Back");
  backing->unplug("Front");
  EXPECT_TRUE(heard.empty());
  runMainQueue();
  EXPECT_EQ(heard, (std::vector<std::string>{"AVCaptureDeviceWasConnectedNotification Front",
                                             "AVCaptureDeviceWasConnectedNotification Back",
                                             "AVCaptureDeviceWasDisconnectedNotification Front"}));
}

TEST_F(CaptureTest, DeviceInputsOfGoneOrBusyDevicesAreNotMade) {
  backing->plug("Front");
  backing->plug("Busy");
  backing->setBusy("Busy", true);
  NSRef<AVCaptureDevice *> front = deviceNamed("Front");
  const struct {
    AVCaptureDevice *device;
    CFIndex code;
  } cases[] = {{deviceNamed("Busy").get(), AVErrorDeviceInUseByAnotherApplication},
               {nullptr, AVErrorDeviceNotConnected}};
  for (const auto &entry : cases) {
    NSRef<CFErrorRef> error;
    EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(entry.device, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(CFErrorGetCode(error.get()), entry.code);
    EXPECT_TRUE(CFEqual(CFErrorGetDomain(error.get()), AVFoundationErrorDomain));
  }
  backing->unplug("Front");
  NSRef<CFErrorRef> error;
  EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(front.get(), &error));
  EXPECT_EQ(CFErrorGetCode(error.get()), AVErrorDeviceNotConnected);
}

TEST_F(CaptureTest, ARunningSessionStreamsItsInputToTheDelegateOnItsQueue) {
  backing->plug("Front");
  backing->plug("Back");
  dispatch_queue_t queue = dispatch_queue_create("CaptureTestQueue", DISPATCH_QUEUE_SERIAL);
  NSRef<AVCaptureVideoDataOutput *> output;
  NSRef<AVCaptureSession *> session = streamingSession("Front", queue, &output);
  EXPECT_TRUE(output->alwaysDiscardsLateVideoFrames());
  EXPECT_FALSE(session->canAddInput(
      AVCaptureDeviceInput::deviceInputWithDevice(deviceNamed("Back").get(), nullptr).get()));
  EXPECT_FALSE(session->canAddOutput(output.get()));
  EXPECT_TRUE(session->canSetSessionPreset(AVCaptureSessionPreset640x480));
  EXPECT_FALSE(session->canSetSessionPreset(CFSTR("AVCaptureSessionPresetPhoto4K")));

  TBXSyntheticCaptureBacking::Frame frame;
  EXPECT_FALSE(backing->send("Front", frame)) << "a session that is not running streams nothing";
  session->startRunning();
  EXPECT_TRUE(session->isRunning());
  EXPECT_TRUE(backing->isStreaming("Front"));
  frame.width = 640;
  frame.height = 480;
  EXPECT_TRUE(backing->send("Front", frame));
  dispatch_sync(queue, [] {});
  EXPECT_FALSE(backing->send("Back", frame));
  EXPECT_EQ(recorder.sizes, (std::vector<std::string>{"640x480"}));
  EXPECT_EQ(recorder.labels, (std::vector<std::string>{"CaptureTestQueue"}));
  EXPECT_TRUE(recorder.connected);

  // Another input while running moves the stream over.
  session->removeInput(session->inputs().front().get());
  EXPECT_FALSE(backing->isStreaming("Front"));
  session->addInput(
      AVCaptureDeviceInput::deviceInputWithDevice(deviceNamed("Back").get(), nullptr).get());
  EXPECT_TRUE(backing->isStreaming("Back"));
  session->stopRunning();
  EXPECT_FALSE(backing->isStreaming("Back"));
  EXPECT_FALSE(session->isRunning());
  output->setSampleBufferDelegate(nullptr, nullptr);
  dispatch_release(queue);
}

TEST_F(CaptureTest, LateFramesAreDroppedWhileTheDelegateIsBusyUnlessAskedToQueue) {
  backing->plug("Front");
  for (bool discards : {true, false}) {
    SCOPED_TRACE(discards ? "discarding" : "queueing");
    recorder.sizes.clear();
    recorder.entered = 0;
    recorder.holding = true;
    dispatch_queue_t queue = dispatch_queue_create("CaptureTestQueue", DISPATCH_QUEUE_SERIAL);
    NSRef<AVCaptureVideoDataOutput *> output;
    NSRef<AVCaptureSession *> session = streamingSession("Front", queue, &output);
    output->setAlwaysDiscardsLateVideoFrames(discards);
    session->startRunning();
    TBXSyntheticCaptureBacking::Frame frame;
    backing->send("Front", frame);
    recorder.waitForEntered(1);
    backing->send("Front", frame);
    backing->send("Front", frame);
    recorder.release();
    dispatch_sync(queue, [] {});
    EXPECT_EQ(recorder.sizes.size(), discards ? 1u : 3u);
    EXPECT_EQ(output->TBXDiscardedFrameCount(), discards ? 2u : 0u);
    session->stopRunning();
    output->setSampleBufferDelegate(nullptr, nullptr);
    dispatch_release(queue);
  }
}

TEST_F(CaptureTest, ClearingTheDelegateWaitsForTheCallUnderWay) {
  backing->plug("Front");
  dispatch_queue_t queue = dispatch_queue_create("CaptureTestQueue", DISPATCH_QUEUE_SERIAL);
  NSRef<AVCaptureVideoDataOutput *> output;
  NSRef<AVCaptureSession *> session = streamingSession("Front", queue, &output);
  session->startRunning();
  recorder.holding = true;
  backing->send("Front", TBXSyntheticCaptureBacking::Frame());
  recorder.waitForEntered(1);
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    output->setSampleBufferDelegate(nullptr, nullptr);
    cleared = true;
  });
  // The clearer cannot finish while the call holds; releasing it lets both end.
  EXPECT_FALSE(cleared.load());
  recorder.release();
  clearer.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_EQ(output->sampleBufferDelegate(), nullptr);
  backing->send("Front", TBXSyntheticCaptureBacking::Frame());
  dispatch_sync(queue, [] {});
  EXPECT_EQ(recorder.sizes.size(), 1u);
  session->stopRunning();
  dispatch_release(queue);
}

TEST_F(CaptureTest, ThePreviewLayerHoldsItsSessionAndGravity) {
  NSRef<AVCaptureSession *> session = NSObject::make<AVCaptureSession>();
  NSRef<AVCaptureVideoPreviewLayer *> layer =
      AVCaptureVideoPreviewLayer::layerWithSession(session.get());
  EXPECT_EQ(layer->session(), session.get());
  EXPECT_TRUE(CFEqual(layer->videoGravity(), AVLayerVideoGravityResizeAspect));
  layer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
  EXPECT_TRUE(CFEqual(layer->videoGravity(), AVLayerVideoGravityResizeAspectFill));
  NSRef<CALayer *> parent = NSObject::make<CALayer>();
  parent->addSublayer(layer.get());
  EXPECT_EQ(layer->superlayer(), parent.get());
}

TEST_F(CaptureTest, FramesCarryTheirHostTimeAndFaults) {
  backing->plug("Front");
  backing->driveHostClock(5'000'000);
  EXPECT_EQ(mach_absolute_time(), 5'000'000u);
  struct Seen {
    bool ready, valid, lockable;
    CMItemCount samples;
    OSType format;
    int64_t time;
  };
  class Inspector : public AVCaptureVideoDataOutputSampleBufferDelegate {
  public:
    void captureOutputDidOutputSampleBufferFromConnection(AVCaptureOutput *,
                                                          CMSampleBufferRef frame,
                                                          AVCaptureConnection *) override {
      CVPixelBufferRef image = CMSampleBufferGetImageBuffer(frame);
      const bool locked = CVPixelBufferLockBaseAddress(image, 0) == kCVReturnSuccess;
      if (locked)
        CVPixelBufferUnlockBaseAddress(image, 0);
      seen.push_back({bool(CMSampleBufferDataIsReady(frame)), bool(CMSampleBufferIsValid(frame)),
                      locked, CMSampleBufferGetNumSamples(frame),
                      CVPixelBufferGetPixelFormatType(image),
                      CMSampleBufferGetPresentationTimeStamp(frame).value});
    }
    std::vector<Seen> seen;
  } inspector;
  dispatch_queue_t queue = dispatch_queue_create("CaptureTestQueue", DISPATCH_QUEUE_SERIAL);
  NSRef<AVCaptureVideoDataOutput *> output;
  NSRef<AVCaptureSession *> session = streamingSession("Front", queue, &output);
  output->setSampleBufferDelegate(&inspector, queue);
  session->startRunning();
  TBXSyntheticCaptureBacking::Frame frame;
  frame.hostTime = 38'000'000;
  frame.dataReady = false;
  frame.valid = false;
  frame.lockable = false;
  frame.sampleCount = 2;
  frame.pixelFormat = kCVPixelFormatType_32BGRA;
  backing->send("Front", frame);
  dispatch_sync(queue, [] {});
  EXPECT_EQ(mach_absolute_time(), 38'000'000u);
  ASSERT_EQ(inspector.seen.size(), 1u);
  const Seen &seen = inspector.seen[0];
  EXPECT_FALSE(seen.ready);
  EXPECT_FALSE(seen.valid);
  EXPECT_FALSE(seen.lockable);
  EXPECT_EQ(seen.samples, 2);
  EXPECT_EQ(seen.format, kCVPixelFormatType_32BGRA);
  EXPECT_EQ(seen.time, 38'000'000);
  session->stopRunning();
  output->setSampleBufferDelegate(nullptr, nullptr);
  dispatch_release(queue);
  backing->useRealClock();
}

TEST(CVPixelBuffer, BaseAddressOnlyWhileLockedAndLocksCounted) {
  CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 0, 4, kCVPixelFormatType_32ARGB, nullptr, &buffer),
            kCVReturnInvalidSize);
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 4, 4, TBXFourCharCode("????"), nullptr, &buffer),
            kCVReturnInvalidPixelFormat);
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 5, 2, kCVPixelFormatType_32ARGB, nullptr, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetWidth(buffer), 5u);
  EXPECT_EQ(CVPixelBufferGetHeight(buffer), 2u);
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), 32u) << "rows are padded to 16 bytes";
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), kCVPixelFormatType_32ARGB);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), nullptr);
  const unsigned long locksBefore = TBXCVPixelBufferLockCount();
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_NE(CVPixelBufferGetBaseAddress(buffer), nullptr);
  EXPECT_TRUE(TBXCVPixelBufferIsLocked(buffer));
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnError);
  TBXCVPixelBufferSetLockFails(buffer, true);
  EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnError);
  EXPECT_EQ(TBXCVPixelBufferLockCount() - locksBefore, 1u);
  CVPixelBufferRelease(buffer);
}

TEST(CMSampleBuffer, AFrameHoldsItsImageBufferAndCanBeInvalidated) {
  CVPixelBufferRef image = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32ARGB, nullptr, &image),
            kCVReturnSuccess);
  CMSampleBufferRef frame = nullptr;
  ASSERT_EQ(CMSampleBufferCreateForImageBuffer(nullptr, image, false, nullptr, nullptr, nullptr,
                                               nullptr, &frame),
            0);
  CVPixelBufferRelease(image); // the frame keeps it
  EXPECT_EQ(CVPixelBufferGetWidth(CMSampleBufferGetImageBuffer(frame)), 2u);
  EXPECT_EQ(CMSampleBufferGetNumSamples(frame), 1);
  EXPECT_FALSE(CMSampleBufferDataIsReady(frame));
  EXPECT_EQ(CMSampleBufferSetDataReady(frame), 0);
  EXPECT_TRUE(CMSampleBufferDataIsReady(frame));
  EXPECT_TRUE(CMSampleBufferIsValid(frame));
  EXPECT_EQ(CMSampleBufferInvalidate(frame), 0);
  EXPECT_FALSE(CMSampleBufferIsValid(frame));
  EXPECT_EQ(CMSampleBufferInvalidate(frame), kCMSampleBufferError_Invalidated);
  CFRelease(frame);
}

TEST(Video4Linux, RGBRowsBecomeOpaqueARGBRows) {
  const uint8_t rgb[] = {1, 2, 3, 4,  5,  6,  0xEE, 0xEE, // two pixels and row padding
                         7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  uint8_t argb[2 * 12] = {};
  convertRGB24ToARGB(rgb, 8, 2, 2, argb, 12);
  const uint8_t expected[] = {0xFF, 1, 2, 3, 0xFF, 4,  5,  6,  0, 0, 0, 0,
                              0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(argb, argb + sizeof argb),
            std::vector<uint8_t>(expected, expected + sizeof expected));
}

bool hasVideoNode() {
  std::error_code failure;
  for (const auto &entry : std::filesystem::directory_iterator("/dev", failure)) {
    if (entry.path().filename().string().rfind("video", 0) == 0)
      return true;
  }
  return false;
}

TEST(Video4Linux, ARealCameraStreamsARGBFrames) {
  if (!hasVideoNode())
    GTEST_SKIP() << "no Video4Linux capture device on this machine";
  TBXSetCaptureBacking(nullptr);
  auto cameras = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  if (cameras.empty())
    GTEST_SKIP() << "no Video4Linux device here can capture video";
  EXPECT_TRUE(cameras.front()->localizedName());
  NSRef<AVCaptureDeviceInput *> input =
      AVCaptureDeviceInput::deviceInputWithDevice(cameras.front().get(), nullptr);
  if (!input)
    GTEST_SKIP() << "the first camera cannot be opened";
  NSRef<AVCaptureSession *> session = NSObject::make<AVCaptureSession>();
  session->setSessionPreset(AVCaptureSessionPreset640x480);
  session->addInput(input.get());
  FrameRecorder recorder;
  dispatch_queue_t queue = dispatch_queue_create("Video4LinuxTest", DISPATCH_QUEUE_SERIAL);
  recorder.queueOfCall = queue;
  NSRef<AVCaptureVideoDataOutput *> output = NSObject::make<AVCaptureVideoDataOutput>();
  output->setSampleBufferDelegate(&recorder, queue);
  session->addOutput(output.get());
  session->startRunning();
  {
    std::unique_lock lock(recorder.mutex);
    recorder.changed.wait_for(lock, std::chrono::seconds(20), [&] { return recorder.entered > 0; });
  }
  session->stopRunning();
  output->setSampleBufferDelegate(nullptr, nullptr);
  dispatch_release(queue);
  EXPECT_GT(recorder.entered, 0) << "no frame arrived from the camera";
}

} // namespace
