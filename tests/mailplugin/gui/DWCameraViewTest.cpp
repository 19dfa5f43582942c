// The camera view of a dialog: its capture chain as built and taken down, the cameras it follows
// as they come and go, the pacing of frames against the frame-rate limit with a driven host clock,
// and which frames reach the owner, on the capture queue, under the window object's lock.
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

#include <AVFoundation/AVCaptureSyntheticBacking.h>
#include <AVFoundation/AVFoundation.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/Foundation.h>
#include <mach/mach_time.h>

#include "mailplugin/core/HLXConfig.h"

#include <atomic>
#include <thread>

namespace dw_native_test {
namespace {

using Frame = TBXSyntheticCaptureBacking::Frame;

constexpr int32_t kCameraView = 5;
constexpr int32_t kClose = 6;
constexpr int32_t kMirror = 7;
// Host times in these tests count nanoseconds, so 33'300'000 further down is 33.3 ms.
constexpr uint64_t kMillisecond = 1'000'000;

std::string nameOf(AVCaptureDevice *device) {
  return device == nullptr ? "<none>" : text(device->localizedName().get());
}

// Records camera events beside the others: each frame with its size, first byte and whether the
// window was handling an event during the call.
class CameraEvents : public RecordingEvents {
public:
  // Records which camera is in use at the moment of the call, not afterwards, so a test can tell
  // that a switch came before the owner was told. An unset currentCamera leaves the name empty.
  void cameraViewDevicesChanged(int objectID) override {
    calls.push_back("cameraViewDevicesChanged " + std::to_string(objectID) + " using " +
                    (currentCamera ? currentCamera() : std::string()));
  }
  // Runs on the capture queue, while tests run on the main thread. The vector has no lock of its
  // own, so a test may read it only once the queue is drained, as send() does; frameCount is
  // atomic so that it can be polled while frames still flow.
  void cameraViewNewFrame(int objectID, int width, int height, unsigned char *pixels) override {
    ++frameCount;
    frames.push_back(std::to_string(objectID) + " " + std::to_string(width) + "x" +
                     std::to_string(height) + " byte " + std::to_string(pixels[0]) +
                     (window != nullptr && window->handlingEvent() ? " handling" : " idle"));
    // The hook runs after the frame is recorded, so a test that sets it still finds the frame in
    // the list.
    if (touchAppKit)
      touchAppKit();
  }

  // Without a window each frame is recorded as "idle", whatever state the dialog is in.
  const DynamicWindow *window = nullptr;
  std::function<std::string()> currentCamera;
  std::function<void()> touchAppKit;
  std::vector<std::string> frames;
  std::atomic<int> frameCount{0};
};

// Runs a dialog with one camera view over a synthetic capture backing. A test plugs cameras,
// builds, and then either sends frames and reads what cameraEvents recorded, or changes the
// cameras and runs the main queue to have the notices delivered. Plug a camera before using
// send(), which reads the device of the current input.
class CameraView : public NativeDialogTest {
protected:
  void SetUp() override {
    NativeDialogTest::SetUp();
    // As in the running plug-in, whose worker has started: frames write debug lines from the
    // capture queue, so the debug log takes its lock.
    createDebugLock();
    setHLXMultiThreaded(true);
    // Installed before a test builds its dialog, so that the device list and the capture chain
    // come from this backing.
    TBXSetCaptureBacking(backing);
    cameraEvents.window = &window;
    // Looks up the window and its input anew at each call, and dereferences both. A test that
    // expects a device notice while there is no input must clear this function first.
    cameraEvents.currentCamera = [this] { return nameOf(native()->cameraViewInput()->device()); };
    window.setEventsHandler(&cameraEvents);
    DWLayoutIterator root = layout.setupLayout(1, true);
    DWLayoutIterator camera = layout.addLabel(root, kCameraView, u("Smile"));
    // The node is added as a label and then turned into a camera view, which is why it has a text.
    // "Smile" is what the log shows beside the ID when the view cannot be made.
    camera->setType(dwloCameraView);
    camera->setMinWidth(320);
    camera->setMinHeight(240);
    layout.addCheckBox(root, kMirror, u("Mirror"));
    layout.addButton(root, kClose, u("Close"))->_setFeatures(dwFeatureButtonCloses);
  }
  void TearDown() override {
    NativeDialogTest::TearDown();
    // Device notices still queued are run while the synthetic backing is installed; only then is
    // it taken away.
    runMainQueue();
    TBXSetCaptureBacking(nullptr);
    setHLXMultiThreaded(false);
  }

  // Device changes reach the window object through the main operation queue, so tests call this
  // after plugging or unplugging. Each pass polls the run loop without waiting, and the limit of
  // 100 keeps operations that go on queuing others from hanging the test.
  void runMainQueue() {
    for (int pass = 0; pass < 100 && NSOperationQueue::mainQueue()->operationCount() > 0; ++pass)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
  }
  // Sends one frame of the camera in use and waits until the window object has dealt with it.
  void send(const Frame &frame) {
    // The backing has to accept even a spoiled frame, so a frame that never reaches the owner was
    // held back by the window object. A fatal assertion here leaves only this helper, and the test
    // goes on.
    ASSERT_TRUE(backing->send(nameOf(native()->cameraViewInput()->device()), frame));
    // An empty block run synchronously on the callback queue returns after the blocks queued
    // before it. AVFoundation requires that queue to be serial, so the frame has been dealt with
    // and the recorded events can be read.
    dispatch_sync(native()->cameraDispatchQueue(), [] {});
  }
  // Needs a camera plugged beforehand if the test goes on to send frames. Tests that care about
  // pacing also drive the host clock before calling this.
  void buildRunning() {
    ASSERT_TRUE(build(0));
    native()->startCamera(node(kCameraView));
    ASSERT_TRUE(native()->cameraViewSession()->isRunning());
  }
  // Keeps the order of the window object's own list, since the first entry is the camera it falls
  // back to.
  std::vector<std::string> deviceNames() const {
    std::vector<std::string> names;
    for (auto &device : native()->cameraViewDevices())
      names.push_back(nameOf(device.get()));
    return names;
  }

  std::shared_ptr<TBXSyntheticCaptureBacking> backing =
      std::make_shared<TBXSyntheticCaptureBacking>();
  CameraEvents cameraEvents;
};

TEST_F(CameraView, BuildingMakesTheChainWithTheFirstCameraAndLeavesItStopped) {
  backing->plug("Front");
  // The flag makes this a muxed device. It is plugged second but has to be listed last.
  backing->plug("Deck", true);
  backing->plug("Back");
  ASSERT_TRUE(build(0));
  auto *view = controlAs<NSView>(kCameraView);
  ASSERT_NE(view, nullptr) << "the view is keyed by its object ID";
  EXPECT_EQ(deviceNames(), (std::vector<std::string>{"Front", "Back", "Deck"}))
      << "video devices before muxed ones";

  ASSERT_NE(view->layer(), nullptr);
  ASSERT_EQ(view->layer()->sublayers().size(), 1u);
  auto *preview =
      dynamic_cast<AVCaptureVideoPreviewLayer *>(view->layer()->sublayers().front().get());
  ASSERT_NE(preview, nullptr);
  const NSRect frame = view->frame();
  EXPECT_GT(frame.size.width, 0);
  EXPECT_EQ(preview->bounds().origin.x, 0);
  EXPECT_EQ(preview->bounds().origin.y, 0);
  EXPECT_EQ(preview->bounds().size.width, frame.size.width);
  EXPECT_EQ(preview->bounds().size.height, frame.size.height);
  // A layer's position is that of its anchor point, by default its centre. A view of 320 by 240
  // would have its preview at 160, 120, which covers it exactly.
  EXPECT_EQ(preview->position().x, frame.size.width / 2);
  EXPECT_EQ(preview->position().y, frame.size.height / 2);
  EXPECT_TRUE(CFEqual(preview->videoGravity(), AVLayerVideoGravityResizeAspectFill));
  EXPECT_EQ(preview->autoresizingMask(), 18u);

  AVCaptureSession *session = native()->cameraViewSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(preview->session(), session);
  EXPECT_TRUE(CFEqual(session->sessionPreset(), AVCaptureSessionPreset640x480));
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(nameOf(native()->cameraViewInput()->device()), "Front");
  ASSERT_EQ(session->inputs().size(), 1u);
  AVCaptureVideoDataOutput *output = native()->cameraViewOutput();
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(session->outputs().size(), 1u);
  // The session must hold the very output the window object exposes, because the delegate and
  // queue checks below are made on that object.
  EXPECT_EQ(session->outputs().front().get(), output);
  EXPECT_TRUE(output->alwaysDiscardsLateVideoFrames());
  EXPECT_EQ(output->sampleBufferDelegate(), native());
  EXPECT_EQ(std::string(dispatch_queue_get_label(output->sampleBufferCallbackQueue())),
            "HLXDW_CameraDispatch");
  // send() drains the queue the window object reports, which only works if it is also the one the
  // output delivers on.
  EXPECT_EQ(output->sampleBufferCallbackQueue(), native()->cameraDispatchQueue());
  int32_t format = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(output->videoSettings(),
                                                                 kCVPixelBufferPixelFormatTypeKey)),
                   kCFNumberSInt32Type, &format);
  EXPECT_EQ(format, 32);

  // The spacing follows from the limit: 1000 ms / 20 frames = 50 ms. The last frame time and the
  // carry-over start at 0, so the first frame is measured from time 0.
  EXPECT_EQ(native()->cameraViewFPSLimit(), 20);
  EXPECT_EQ(native()->cameraViewTimeBetweenFrames(), 50);
  EXPECT_EQ(native()->cameraViewLastFrameTime(), 0u);
  EXPECT_EQ(native()->cameraViewTimeBehind(), 0);

  // The list starts with an entry that is no camera, to show that the call replaces the contents
  // instead of appending. The call below with a null list must simply return.
  ucstringlist names = {u("stale")};
  native()->getCameraViewCameraNames(&names);
  EXPECT_EQ(names, (ucstringlist{u("Front"), u("Back"), u("Deck")}));
  native()->getCameraViewCameraNames(nullptr);

  native()->startCamera(node(kCameraView));
  EXPECT_TRUE(session->isRunning());
  EXPECT_TRUE(backing->isStreaming("Front"));
  native()->stopCamera(node(kCameraView));
  EXPECT_FALSE(session->isRunning());
}

// Builds twice, with and without a camera, and looks for the trace lines in order. The lines about
// attaching input and output must appear in the first pass and be absent from the second.
TEST_F(CameraView, TheBuildIsTracedWithBothDebugSwitches) {
  for (bool withCamera : {true, false}) {
    SCOPED_TRACE(withCamera ? "with a camera" : "without a camera");
    if (withCamera)
      backing->plug("Front");
    else
      backing->unplug("Front");
    setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
    setExtraDebugInfo(true);
    // The log keeps growing over both passes, so only what this build adds is searched. Otherwise
    // the second pass would find the attaching lines of the first.
    const size_t before = debugLogs().size();
    ASSERT_TRUE(build(0));
    const std::string logs = debugLogs().substr(before);
    // Each search starts where the previous line was found, which is what checks the order.
    size_t at = 0;
    for (const std::string line :
         {"CameraView", "getting video devices", withCamera ? "number found: 1" : "number found: 0",
          "creating capture session", "creating preview layer", "attaching input",
          "attaching output", "registering for device list change notifications"}) {
      const bool attaching = line.rfind("attaching", 0) == 0;
      const size_t found = logs.find(line, at);
      if (attaching && !withCamera) {
        // Absence is checked over the whole log of this build, not from the cursor on, and the
        // cursor stays where it is for the next line.
        EXPECT_EQ(logs.find(line), std::string::npos) << line;
        continue;
      }
      ASSERT_NE(found, std::string::npos) << line << " in order in\n" << logs;
      at = found;
    }
    // Takes the dialog down so that the next pass builds its chain from the changed device list.
    window.destroyWindow();
  }
}

TEST_F(CameraView, AViewThatCannotBeMadeIsLoggedAndBuildsNothing) {
  backing->plug("Front");
  TBXSetFailingClasses({"NSView"});
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  setExtraDebugInfo(true);
  // The build as a whole still succeeds; only the camera view is left out, and with it the session
  // that would have been attached to it.
  ASSERT_TRUE(build(0));
  EXPECT_NE(debugLogs().find("Could not create CameraView: 5; Smile"), std::string::npos);
  EXPECT_EQ(native()->control(kCameraView), nullptr);
  EXPECT_EQ(native()->cameraViewSession(), nullptr);
  EXPECT_FALSE(backing->isStreaming("Front"));
}

// At 30 frames a second and a limit of 20, two frames of three should pass. The elapsed time is
// cut to whole milliseconds and weighted by 1.15, so 33 counts as 37.95. A frame passes if that
// reaches 50, alone or together with the time carried over.
TEST_F(CameraView, FramesArePacedAgainstTheLimitTwoOfThreeAtTwentyPerSecond) {
  backing->plug("Front");
  backing->driveHostClock(kMillisecond);
  buildRunning();
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  const unsigned long locksBefore = TBXCVPixelBufferLockCount();

  // A frame every 33.3 ms. Durations come in whole milliseconds: 33.3 reads as 33 (37.95
  // weighted) and two frames' time as 66 (75.9 weighted).
  struct Expected {
    bool handedOn;
    double timeBehind;
  };
  // Frame 0 has 1000 * 1.15 - 50 = 1100 to carry over. Frame 1 has only 37.95 of its own and
  // passes on that carry-over, which is then used up whole and falls to 0. Frame 3 carries 75.9 -
  // 50 = 25.9, which lets frame 4 pass.
  const Expected expected[] = {
      {true, 1100}, // the first frame always goes on (1000 ms since 0)
      {true, 0},    // the first one's carry-over lets it through
      {false, 0},   // 37.95 is under 50
      {true, 25.9}, // 75.9 since the last handed on
      {true, 0},    // 25.9 + 37.95
      {false, 0},   {true, 25.9},
  };
  uint64_t now = 1000 * kMillisecond;
  size_t handedOn = 0;
  uint64_t lastHandedOn = 0;
  for (size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE("frame " + std::to_string(index));
    Frame frame;
    frame.hostTime = now;
    const unsigned long locks = TBXCVPixelBufferLockCount();
    send(frame);
    if (expected[index].handedOn) {
      ++handedOn;
      lastHandedOn = now;
      EXPECT_EQ(TBXCVPixelBufferLockCount(), locks + 1);
    } else {
      EXPECT_EQ(TBXCVPixelBufferLockCount(), locks) << "a skipped frame locks no pixels";
    }
    EXPECT_EQ(cameraEvents.frames.size(), handedOn);
    // A frame skipped for pacing leaves the last frame time alone. That is why frame 3 is measured
    // from frame 1, 66.6 ms back, and not from the skipped frame 2.
    EXPECT_EQ(native()->cameraViewLastFrameTime(), lastHandedOn);
    // The weighted times are fractions that binary floating point cannot hold exactly, hence the
    // tolerance.
    EXPECT_NEAR(native()->cameraViewTimeBehind(), expected[index].timeBehind, 1e-9);
    now += 33'300'000;
  }
  EXPECT_EQ(TBXCVPixelBufferLockCount() - locksBefore, handedOn);
  const std::string logs = debugLogs();
  size_t skipped = 0;
  for (size_t at = logs.find("frame will be skipped"); at != std::string::npos;
       at = logs.find("frame will be skipped", at + 1))
    ++skipped;
  // Frames 2 and 5 of the seven.
  EXPECT_EQ(skipped, 2u);
  native()->stopCamera(node(kCameraView));
}

TEST_F(CameraView, WithoutALimitEveryUsableFrameIsHandedOn) {
  backing->plug("Front");
  backing->driveHostClock(kMillisecond);
  buildRunning();
  // Switches pacing off without touching the stored spacing. Setting a real limit computes it
  // again, as the 10 at the end does: 1000 / 10 = 100 ms.
  native()->setCameraViewFPSLimit(-1);
  EXPECT_EQ(native()->cameraViewTimeBetweenFrames(), 50) << "-1 leaves the spacing as it was";
  for (int index = 0; index < 6; ++index) {
    Frame frame;
    frame.hostTime = kMillisecond * (2 + index); // a thousand frames a second
    send(frame);
  }
  EXPECT_EQ(cameraEvents.frames.size(), 6u);
  native()->setCameraViewFPSLimit(10);
  EXPECT_EQ(native()->cameraViewTimeBetweenFrames(), 100);
}

TEST_F(CameraView, OnlyUsableFramesReachTheOwnerWithTheirSizeAndBytes) {
  backing->plug("Front");
  backing->driveHostClock(kMillisecond);
  buildRunning();
  // With pacing off, the fault alone can be what keeps a frame from the owner.
  native()->setCameraViewFPSLimit(-1);
  const struct {
    const char *fault;
    // Spoils one property of an otherwise usable frame, so each entry tests a single check.
    std::function<void(Frame &)> spoil;
  } faults[] = {
      {"another pixel format", [](Frame &f) { f.pixelFormat = kCVPixelFormatType_32BGRA; }},
      {"zero width", [](Frame &f) { f.width = 0; }},
      {"zero height", [](Frame &f) { f.height = 0; }},
      {"two samples", [](Frame &f) { f.sampleCount = 2; }},
      {"no sample", [](Frame &f) { f.sampleCount = 0; }},
      {"invalid", [](Frame &f) { f.valid = false; }},
      {"not ready", [](Frame &f) { f.dataReady = false; }},
      {"not lockable", [](Frame &f) { f.lockable = false; }},
  };
  uint64_t now = 10 * kMillisecond;
  for (const auto &entry : faults) {
    SCOPED_TRACE(entry.fault);
    Frame frame;
    frame.hostTime = now;
    entry.spoil(frame);
    send(frame);
    EXPECT_TRUE(cameraEvents.frames.empty());
    // This differs from pacing, where a skipped frame leaves the last frame time as it was.
    EXPECT_EQ(native()->cameraViewLastFrameTime(), now) << "a dropped frame still counts as seen";
    now += kMillisecond;
  }
  Frame good;
  good.width = 640;
  good.height = 480;
  good.fill = 0x2A;
  good.hostTime = now;
  send(good);
  // The fill byte 0x2A reads as 42. The frame call carries 0 as its object ID, while the device
  // notice carries the view's 5. "handling" shows that the window counts as handling an event
  // during the call, and the next line that this ends with it.
  EXPECT_EQ(cameraEvents.frames, (std::vector<std::string>{"0 640x480 byte 42 handling"}));
  EXPECT_FALSE(window.handlingEvent());
}

TEST_F(CameraView, CamerasComingAndGoingSwitchToTheFirstAndTellTheOwner) {
  backing->plug("Front");
  backing->plug("Back");
  backing->plug("Deck", true);
  ASSERT_TRUE(build(0));
  // Runs what is already queued, so that the notice expected next can only come from the
  // unplugging.
  runMainQueue();

  backing->unplug("Back");
  runMainQueue();
  EXPECT_EQ(cameraEvents.named("cameraViewDevicesChanged"),
            (std::vector<std::string>{"cameraViewDevicesChanged 5 using Front"}))
      << "another camera going only tells the owner";
  EXPECT_EQ(deviceNames(), (std::vector<std::string>{"Front", "Deck"}));

  cameraEvents.calls.clear();
  backing->unplug("Front");
  runMainQueue();
  EXPECT_EQ(cameraEvents.named("cameraViewDevicesChanged"),
            (std::vector<std::string>{"cameraViewDevicesChanged 5 using Deck"}))
      << "the camera in use going switches to the first one left before telling the owner";
  // A switch replaces the input: the old one has to leave the session before the new one counts.
  ASSERT_EQ(native()->cameraViewSession()->inputs().size(), 1u);

  cameraEvents.calls.clear();
  backing->plug("Side");
  runMainQueue();
  // Side is a video device and so goes ahead of the muxed Deck in the list, but a new camera does
  // not displace the one in use.
  EXPECT_EQ(cameraEvents.named("cameraViewDevicesChanged"),
            (std::vector<std::string>{"cameraViewDevicesChanged 5 using Deck"}));

  // Choosing by name: an exact name, then one no camera has.
  native()->selectCameraForCameraView(CFSTR("Side"), node(kCameraView));
  EXPECT_EQ(nameOf(native()->cameraViewInput()->device()), "Side");
  // A name without a match selects the first camera in the list, which is now Side.
  native()->selectCameraForCameraView(CFSTR("side"), node(kCameraView));
  EXPECT_EQ(nameOf(native()->cameraViewInput()->device()), "Side") << "names match exactly";
  native()->selectCameraForCameraView(CFSTR("Nowhere"), node(kCameraView));
  EXPECT_EQ(nameOf(native()->cameraViewInput()->device()), "Side") << "the first camera";
  EXPECT_EQ(deviceNames(), (std::vector<std::string>{"Side", "Deck"}));

  // A running session follows the switch.
  native()->startCamera(node(kCameraView));
  // The camera in use goes while the session runs, so the replacement has to stream without
  // another startCamera.
  backing->unplug("Side");
  runMainQueue();
  EXPECT_EQ(nameOf(native()->cameraViewInput()->device()), "Deck");
  EXPECT_TRUE(backing->isStreaming("Deck"));
  native()->stopCamera(node(kCameraView));
}

TEST_F(CameraView, WithoutACameraTheSessionHasNoInputAndDeliversNothing) {
  ASSERT_TRUE(build(0));
  EXPECT_TRUE(native()->cameraViewDevices().empty());
  AVCaptureSession *session = native()->cameraViewSession();
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->inputs().empty());
  EXPECT_TRUE(session->outputs().empty());
  EXPECT_EQ(native()->cameraViewInput(), nullptr);
  // Input, output and dispatch queue are made only when there is a camera, so send() cannot be
  // used in this test.
  EXPECT_EQ(native()->cameraDispatchQueue(), nullptr);
  native()->startCamera(node(kCameraView));
  // There is no input to ask for its device, so the recorder must not look for one when the notice
  // arrives.
  cameraEvents.currentCamera = nullptr;
  backing->plug("Late");
  runMainQueue();
  EXPECT_EQ(cameraEvents.named("cameraViewDevicesChanged").size(), 1u);
  EXPECT_TRUE(session->inputs().empty()) << "a chain built without a camera keeps none";
  EXPECT_FALSE(backing->isStreaming("Late"));
  native()->stopCamera(node(kCameraView));
}

// Keeps its own references to the view, session, output and window object, destroys the dialog,
// and then checks what was detached from each of them.
TEST_F(CameraView, DisposalEndsTheNotificationsAndEmptiesTheSession) {
  backing->plug("Front");
  const size_t observersBefore = NSNotificationCenter::defaultCenter()->TBXObserverCount();
  ASSERT_TRUE(build(0));
  // Building registers two observers, and disposal has to remove both: the count must be back at
  // its first value below.
  EXPECT_EQ(NSNotificationCenter::defaultCenter()->TBXObserverCount(), observersBefore + 2);
  NSRef<NSView *> view = NSRef<NSView *>::retain(controlAs<NSView>(kCameraView));
  NSRef<AVCaptureSession *> session =
      NSRef<AVCaptureSession *>::retain(native()->cameraViewSession());
  NSRef<AVCaptureVideoDataOutput *> output =
      NSRef<AVCaptureVideoDataOutput *>::retain(native()->cameraViewOutput());
  native()->startCamera(node(kCameraView));
  // The window object outlives its controller's teardown here, to be looked at.
  NSRef<DynamicCocoaWindow_Mailvane_Plus *> gone =
      NSRef<DynamicCocoaWindow_Mailvane_Plus *>::retain(native());

  window.destroyWindow();
  EXPECT_EQ(native(), nullptr);
  EXPECT_EQ(gone->control(kCameraView), nullptr);
  EXPECT_EQ(view->superview(), nullptr);
  EXPECT_TRUE(view->layer()->sublayers().empty()) << "the preview layer left the view";
  EXPECT_TRUE(session->inputs().empty());
  EXPECT_TRUE(session->outputs().empty());
  EXPECT_EQ(output->sampleBufferDelegate(), nullptr);
  EXPECT_NE(output->sampleBufferCallbackQueue(), nullptr) << "the output keeps its queue";
  EXPECT_EQ(gone->cameraDispatchQueue(), nullptr);
  EXPECT_TRUE(session->isRunning()) << "stopping the session is not the disposal's job";
  // The session was left running, so the test has to stop it itself before the camera ceases to
  // stream.
  session->stopRunning();
  EXPECT_FALSE(backing->isStreaming("Front"));
  EXPECT_EQ(NSNotificationCenter::defaultCenter()->TBXObserverCount(), observersBefore);

  backing->plug("Back");
  backing->unplug("Front");
  runMainQueue();
  EXPECT_TRUE(cameraEvents.named("cameraViewDevicesChanged").empty());
}

TEST_F(CameraView, AnOwnerThatTouchesAppKitOnTheCaptureQueueIsReported) {
  backing->plug("Front");
  backing->driveHostClock(kMillisecond);
  buildRunning();
  // Creating a view is AppKit work that belongs on the main thread, and this hook runs on the
  // capture queue.
  cameraEvents.touchAppKit = [] { NSObject::make<NSView>(NSMakeRect(0, 0, 1, 1)); };
  const unsigned long before = TBXMainThreadViolationCount();
  Frame frame;
  // 2000 ms after time 0 is far beyond the 50 ms spacing, so pacing lets this first frame through.
  frame.hostTime = 2000 * kMillisecond;
  send(frame);
  EXPECT_EQ(cameraEvents.frames.size(), 1u);
  EXPECT_GT(TBXMainThreadViolationCount(), before);
  // Clears the violations caused on purpose, so that they do not stay in the count.
  TBXMainThreadViolationResetCount();
  native()->stopCamera(node(kCameraView));
}

// Frames from a camera thread, at full rate, while the main thread works the dialog and cameras
// come and go: run under ThreadSanitizer by the tsan preset.
TEST_F(CameraView, FramesFlowWhileTheMainThreadDrivesTheDialog) {
  backing->plug("Front");
  backing->plug("Back");
  buildRunning();
  native()->setCameraViewFPSLimit(-1);
  showModeless();
  // Atomic because the main thread sets it while the camera thread reads it. The thread captures
  // locals by reference, so it must be joined before they go out of scope.
  std::atomic<bool> done{false};
  std::thread camera([&] {
    Frame frame;
    while (!done) {
      backing->send("Front", frame);
      backing->send("Back", frame);
      std::this_thread::yield();
    }
  });
  // At least 20 rounds, and on until frames came through (bounded for a stuck machine).
  int rounds = 0;
  // Polls only the atomic counter, because the capture queue may be appending to the frames vector
  // at the same time.
  for (; rounds < 20 || (cameraEvents.frameCount < 20 && rounds < 200000); ++rounds) {
    backing->plug("Extra");
    runMainQueue();
    backing->unplug("Extra");
    runMainQueue();
    native()->selectCameraForCameraView(CFSTR(""), node(kCameraView));
    click("Mirror");
  }
  // The order matters: stop the thread, join it so that nothing more is sent, then drain the
  // queue. Only then may the frames vector be read from this thread.
  done = true;
  camera.join();
  dispatch_sync(native()->cameraDispatchQueue(), [] {});
  // One click a round has to give one event a round, however many frames arrived in between.
  EXPECT_EQ(cameraEvents.named("checkBoxChange").size(), size_t(rounds));
  EXPECT_GE(cameraEvents.frames.size(), 20u);
  native()->stopCamera(node(kCameraView));
  EXPECT_FALSE(window.handlingEvent());
  window.dwClose();
}

} // namespace
} // namespace dw_native_test
