// Preview layers of capture sessions.
#include <AVFoundation/AVCaptureVideoPreviewLayer.h>

// Makes preview layers, each of which retains its session.
NSRef<AVCaptureVideoPreviewLayer *>
AVCaptureVideoPreviewLayer::layerWithSession(AVCaptureSession *session) {
  return NSObject::make<AVCaptureVideoPreviewLayer>(session);
}

// Null is ignored, so the gravity set before stays.
void AVCaptureVideoPreviewLayer::setVideoGravity(CFStringRef gravity) {
  if (gravity != nullptr)
    videoGravity_ = NSRef<CFStringRef>::retain(gravity);
}
