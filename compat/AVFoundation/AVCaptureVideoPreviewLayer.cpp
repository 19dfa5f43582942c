// Preview layers of capture sessions.
#include <AVFoundation/AVCaptureVideoPreviewLayer.h>

const CFStringRef AVLayerVideoGravityResize = CFSTR("AVLayerVideoGravityResize");
const CFStringRef AVLayerVideoGravityResizeAspect = CFSTR("AVLayerVideoGravityResizeAspect");
const CFStringRef AVLayerVideoGravityResizeAspectFill =
    CFSTR("AVLayerVideoGravityResizeAspectFill");

NSRef<AVCaptureVideoPreviewLayer *>
AVCaptureVideoPreviewLayer::layerWithSession(AVCaptureSession *session) {
  return NSObject::make<AVCaptureVideoPreviewLayer>(session);
}

void AVCaptureVideoPreviewLayer::setVideoGravity(CFStringRef gravity) {
  if (gravity != nullptr)
    videoGravity_ = NSRef<CFStringRef>::retain(gravity);
}
