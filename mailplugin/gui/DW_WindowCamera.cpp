// The camera view of a dialog window: its capture chain (devices, session, preview layer, input,
// output and capture queue), the choice of camera as cameras come and go, and the frames paced
// against the frame-rate limit and handed to the controller on the capture queue.
#include <CoreServices/DriverServices.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/Foundation.h>
#include <mach/mach_time.h>

#include <cstdlib>

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DW_WindowSupport.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Runs the camera view of a dialog, from building the capture chain to handing frames to the
// controller. createCameraView joins session, preview, input and output and registers for cameras
// being connected or disconnected; those notices arrive on the main queue, while frames arrive on
// a serial capture queue. The device list is read afresh before a camera is chosen, and the first
// entry is the fallback. The pacing fields carry state from one frame to the next. Taking the view
// down ends the observation first and then unhooks the chain.
constexpr int32_t kCameraFramesPerSecond = 20;
constexpr const char *kCameraQueueLabel = "HLXDW_CameraDispatch";

bool debugging() {
  return debugMode() != debugModeOff;
}

// Milliseconds between two host times, whole, as the duration conversion gives them.
double millisecondsBetween(uint64_t earlier, uint64_t later) {
  // AbsoluteToDuration gives milliseconds as a positive value and microseconds as a negative one.
  // A result of -16667 therefore becomes 16, as the integer division drops the rest.
  const uint64_t elapsed = later - earlier;
  const Duration duration = AbsoluteToDuration(
      AbsoluteTime{static_cast<UInt32>(elapsed), static_cast<UInt32>(elapsed >> 32)});
  return duration >= 0 ? duration : static_cast<double>(-duration / 1000);
}

} // namespace

// Devices that deliver sound and picture together come after the plain video ones, so the front
// entry is a plain video camera when there is one.
void DynamicCocoaWindow_Mailvane_Plus::listCameras() {
  std::vector<NSRef<AVCaptureDevice *>> devices =
      AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  for (auto &muxed : AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed))
    devices.push_back(muxed);
  cameraViewDevices_ = std::move(devices);
}

// Builds the view and its capture chain, but does not start the session; startCamera does that. If
// the view cannot be made, nothing has been registered or created for the chain yet.
void DynamicCocoaWindow_Mailvane_Plus::createCameraView(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "CameraView");
  const NSRect rect = dw_window::nodeRect(*node);
  const long objectID = node->objectID();

  trace(__LINE__, "getting video devices");
  listCameras();
  trace(__LINE__, "number found: " + stringFromInteger(int64_t(cameraViewDevices_.size())));
  AVCaptureDevice *device = cameraViewDevices_.empty() ? nullptr : cameraViewDevices_.front().get();

  NSRef<NSView *> view = TBXMake<NSView>("NSView", rect);
  if (!view) {
    createFailed("Could not create CameraView: " + stringFromInteger(objectID) + "; " +
                 ucstringToUTF8String(node->text()));
    return;
  }
  addControl(objectID, view.get());

  trace(__LINE__, "creating capture session");
  cameraViewSession_ = NSObject::make<AVCaptureSession>();
  if (cameraViewSession_->canSetSessionPreset(AVCaptureSessionPreset640x480))
    cameraViewSession_->setSessionPreset(AVCaptureSessionPreset640x480);

  trace(__LINE__, "creating preview layer");
  NSRef<AVCaptureVideoPreviewLayer *> preview =
      AVCaptureVideoPreviewLayer::layerWithSession(cameraViewSession_.get());
  preview->setBounds(CGRectMake(0, 0, rect.size.width, rect.size.height));
  preview->setPosition(CGPointMake(rect.size.width / 2, rect.size.height / 2));
  preview->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
  preview->setAutoresizingMask(kCALayerWidthSizable | kCALayerHeightSizable);
  view->setWantsLayer(true);
  if (CALayer *layer = view->layer())
    layer->addSublayer(preview.get());

  // Without a camera, the view, the session and the preview still exist, but no input, output or
  // queue is made.
  if (device != nullptr) {
    trace(__LINE__, "attaching input");
    cameraViewInput_ = AVCaptureDeviceInput::deviceInputWithDevice(device, nullptr);
    if (cameraViewInput_ && cameraViewSession_->canAddInput(cameraViewInput_.get()))
      cameraViewSession_->addInput(cameraViewInput_.get());

    trace(__LINE__, "attaching output");
    cameraViewOutput_ = NSObject::make<AVCaptureVideoDataOutput>();
    // Frames that arrive while the delegate is still busy are dropped instead of piling up on the
    // queue.
    cameraViewOutput_->setAlwaysDiscardsLateVideoFrames(true);
    // The frame callback turns down any other pixel format, so this setting and its check must
    // stay the same.
    const int32_t argb = kCVPixelFormatType_32ARGB;
    NSRef<CFNumberRef> format =
        NSRef<CFNumberRef>::adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &argb));
    const void *keys[] = {kCVPixelBufferPixelFormatTypeKey};
    const void *values[] = {format.get()};
    NSRef<CFDictionaryRef> settings = NSRef<CFDictionaryRef>::adopt(
        CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks));
    cameraViewOutput_->setVideoSettings(settings.get());
    // A serial queue delivers frames one at a time, which the pacing fields rely on. The reference
    // made here is given back in disposeCameraView.
    cameraDispatchQueue_ = dispatch_queue_create(kCameraQueueLabel, DISPATCH_QUEUE_SERIAL);
    cameraViewOutput_->setSampleBufferDelegate(this, cameraDispatchQueue_);
    if (cameraViewSession_->canAddOutput(cameraViewOutput_.get()))
      cameraViewSession_->addOutput(cameraViewOutput_.get());
  }

  trace(__LINE__, "registering for device list change notifications");
  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  NSRef<NSOperationQueue *> mainQueue = NSOperationQueue::mainQueue();
  NSView *cameraView = view.get();
  for (CFStringRef name :
       {AVCaptureDeviceWasConnectedNotification, AVCaptureDeviceWasDisconnectedNotification}) {
    // The block holds plain pointers to the window and the view, so the observers have to be
    // removed before either goes away; endCameraObservation does that.
    cameraObservers_.push_back(center->addObserverForName(
        name, nullptr, mainQueue.get(),
        [this, cameraView](NSNotification *) { cameraDevicesDidChange(cameraView); }));
  }

  setCameraViewFPSLimit(kCameraFramesPerSecond);
  // Zero makes the time since the last frame count from the start of the host clock, so the first
  // frame is not normally held back.
  cameraViewLastFrameTime_ = 0;
  cameraViewTimeBehind_ = 0;
  finishControl(node, view.get(), parent, false);
}

// Stops both sources of callbacks, device notices and frames. The output's delegate is cleared
// only if it is still this window, and the callback queue is left as it was.
void DynamicCocoaWindow_Mailvane_Plus::endCameraObservation() {
  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  for (auto &observer : cameraObservers_)
    center->removeObserver(observer.get());
  cameraObservers_.clear();
  if (cameraViewOutput_ && cameraViewOutput_->sampleBufferDelegate() == this)
    cameraViewOutput_->setSampleBufferDelegate(nullptr,
                                               cameraViewOutput_->sampleBufferCallbackQueue());
}

// The caller must hold a reference to the view, because removeControl takes it out of the
// dictionary while it is still needed below; disposeLayoutObjects does so.
void DynamicCocoaWindow_Mailvane_Plus::disposeCameraView(NSView *view, long objectID) {
  removeControl(objectID);
  endCameraObservation();
  // The preview layer was added as a sublayer when the view was made, and is taken to be the front
  // one.
  if (CALayer *layer = view->layer(); layer != nullptr && !layer->sublayers().empty())
    layer->sublayers().front()->removeFromSuperlayer();
  if (cameraViewSession_) {
    if (cameraViewInput_)
      cameraViewSession_->removeInput(cameraViewInput_.get());
    if (cameraViewOutput_)
      cameraViewSession_->removeOutput(cameraViewOutput_.get());
  }
  if (cameraDispatchQueue_ != nullptr) {
    dispatch_release(cameraDispatchQueue_);
    cameraDispatchQueue_ = nullptr;
  }
  view->removeFromSuperviewWithoutNeedingDisplay();
}

// A limit of -1 switches pacing off and leaves the interval unused. Otherwise the interval is in
// milliseconds: 20 frames a second gives 50.
void DynamicCocoaWindow_Mailvane_Plus::setCameraViewFPSLimit(int32_t limit) {
  cameraViewFPSLimit_ = limit;
  if (limit != -1)
    cameraViewTimeBetweenFrames_ = 1000.0 / limit;
}

void DynamicCocoaWindow_Mailvane_Plus::getCameraViewCameraNames(ucstringlist *names) {
  if (names == nullptr)
    return;
  names->clear();
  listCameras();
  for (auto &device : cameraViewDevices_) {
    // A device without a name is left out, so a position in this list need not match one in the
    // device list; selection goes by name.
    if (NSRef<CFStringRef> name = device->localizedName())
      names->push_back(dw_window::textOf(name.get()));
  }
}

// Replaces the session's input, which must already exist. A null, empty or unknown name picks the
// first camera; when no camera is left, the session stays without an input.
void DynamicCocoaWindow_Mailvane_Plus::selectCameraForCameraView(CFStringRef name,
                                                                 DWLayoutIterator) {
  if (!cameraViewSession_ || !cameraViewInput_)
    return;
  cameraViewSession_->removeInput(cameraViewInput_.get());
  cameraViewInput_.reset();
  listCameras();
  if (cameraViewDevices_.empty())
    return;
  AVCaptureDevice *chosen = cameraViewDevices_.front().get();
  if (name != nullptr && CFStringGetLength(name) > 0) {
    for (auto &device : cameraViewDevices_) {
      NSRef<CFStringRef> deviceName = device->localizedName();
      // With no compare options the name has to match exactly, including case.
      if (deviceName && CFStringCompare(deviceName.get(), name, 0) == kCFCompareEqualTo) {
        chosen = device.get();
        break;
      }
    }
  }
  cameraViewInput_ = AVCaptureDeviceInput::deviceInputWithDevice(chosen, nullptr);
  if (cameraViewInput_)
    cameraViewSession_->addInput(cameraViewInput_.get());
}

void DynamicCocoaWindow_Mailvane_Plus::startCamera(DWLayoutIterator) {
  if (cameraViewSession_)
    cameraViewSession_->startRunning();
}

void DynamicCocoaWindow_Mailvane_Plus::stopCamera(DWLayoutIterator) {
  if (cameraViewSession_)
    cameraViewSession_->stopRunning();
}

// Runs on the main queue when a camera is connected or disconnected. The view is looked up among
// the controls first, so a notice for a view no longer registered is ignored.
void DynamicCocoaWindow_Mailvane_Plus::cameraDevicesDidChange(NSView *cameraView) {
  dw_window::OperationTrace operation(scope_, debugging(), __LINE__, "cameraDevicesDidChange");
  listCameras();
  trace(__LINE__, "number found: " + stringFromInteger(int64_t(cameraViewDevices_.size())));
  const long objectID = keyOfControl(cameraView);
  DWLayoutIterator node;
  if (cameraView == nullptr || objectID == 0 || !findNodeByID(objectID, &node))
    return;
  AVCaptureDevice *current = cameraViewInput_ ? cameraViewInput_->device() : nullptr;
  bool present = false;
  for (auto &device : cameraViewDevices_)
    present = present || device.get() == current;
  // The camera in use has gone, so the empty name asks for the first one available. A camera still
  // present is kept, even if a new one has appeared.
  if (!present)
    selectCameraForCameraView(CFSTR(""), node);
  // The controller is told of each change in the device list, whether or not the camera in use was
  // replaced.
  if (controller_ != nullptr)
    controller_->cameraViewDevicesChanged(static_cast<int>(objectID));
}

void DynamicCocoaWindow_Mailvane_Plus::captureOutputDidOutputSampleBufferFromConnection(
    AVCaptureOutput *, CMSampleBufferRef sampleBuffer, AVCaptureConnection *) {
  NSAutoreleasePool pool;
  const uint64_t now = mach_absolute_time();
  if (cameraViewFPSLimit_ != -1) {
    // Frames are weighted a little heavier than they took, so that a camera a little slower than
    // the limit is not halved.
    const double weighted = millisecondsBetween(cameraViewLastFrameTime_, now) * 1.15;
    const double between = cameraViewTimeBetweenFrames_;
    // With a limit of 20, a 30-frame camera comes at about 33 ms, weighted 37.95, which is below
    // 50, so the frame is skipped. The last frame time stays as it was, so the next one measures
    // 66 ms, weighted 75.9, and passes.
    if (cameraViewTimeBehind_ + weighted < between) {
      if (debugging())
        debugOutput("DW_Window_Mac", __LINE__, "frame will be skipped");
      cameraViewTimeBehind_ = 0;
      pool.drain();
      return;
    }
    // The surplus helps the next frame: 75.9 - 50 leaves 25.9, and 25.9 + 37.95 lets the following
    // frame through too. It is then 0 again and the next is skipped, so two frames in three pass,
    // 20 out of 30. Only the current frame's surplus is kept.
    cameraViewTimeBehind_ = weighted - between < 0 ? 0 : weighted - between;
  }

  CVImageBufferRef image = nullptr;
  bool usable = CMSampleBufferGetNumSamples(sampleBuffer) == 1 &&
                CMSampleBufferIsValid(sampleBuffer) && CMSampleBufferDataIsReady(sampleBuffer);
  if (usable) {
    image = CMSampleBufferGetImageBuffer(sampleBuffer);
    // Locking comes last in the chain, so usable is true exactly when the pixels are locked and
    // must be unlocked below.
    usable = image != nullptr &&
             CVPixelBufferGetPixelFormatType(image) == kCVPixelFormatType_32ARGB &&
             CVPixelBufferGetWidth(image) != 0 && CVPixelBufferGetHeight(image) != 0 &&
             CVPixelBufferLockBaseAddress(image, 0) == kCVReturnSuccess;
  }
  {
    // The controller pointer is tested and used under one hold of the lock, since this runs on the
    // capture queue.
    std::lock_guard lock(lock_);
    if (usable) {
      auto *pixels = static_cast<unsigned char *>(CVPixelBufferGetBaseAddress(image));
      // The pixels are lent for the length of this call; the buffer is unlocked right after it.
      if (pixels != nullptr && controller_ != nullptr)
        controller_->cameraViewNewFrame(0, static_cast<int>(CVPixelBufferGetWidth(image)),
                                        static_cast<int>(CVPixelBufferGetHeight(image)), pixels);
    }
  }
  if (usable)
    CVPixelBufferUnlockBaseAddress(image, 0);
  // Also set for a frame that could not be used, so such a frame counts in the pacing.
  cameraViewLastFrameTime_ = now;
  pool.drain();
}
