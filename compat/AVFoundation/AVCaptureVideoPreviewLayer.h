// Stands in for AVFoundation's capture preview layer: a layer showing a session's picture, with
// the gravity that fits the picture into its bounds (nothing is drawn).
#pragma once

#include <AVFoundation/AVCaptureSession.h>
#include <QuartzCore/CALayer.h>

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVLayerVideoGravityResize = CFSTR("AVLayerVideoGravityResize");
inline const CFStringRef AVLayerVideoGravityResizeAspect = CFSTR("AVLayerVideoGravityResizeAspect");
inline const CFStringRef AVLayerVideoGravityResizeAspectFill =
    CFSTR("AVLayerVideoGravityResizeAspectFill");

class AVCaptureVideoPreviewLayer : public CALayer {
public:
  static NSRef<AVCaptureVideoPreviewLayer *> layerWithSession(AVCaptureSession *session);

  AVCaptureSession *session() const { return session_.get(); }
  // AVLayerVideoGravityResizeAspect by default.
  CFStringRef videoGravity() const { return videoGravity_.get(); }
  void setVideoGravity(CFStringRef gravity);

private:
  friend class NSObject;
  explicit AVCaptureVideoPreviewLayer(AVCaptureSession *session)
      : session_(NSRef<AVCaptureSession *>::retain(session)) {}

  NSRef<AVCaptureSession *> session_;
  NSRef<CFStringRef> videoGravity_ = NSRef<CFStringRef>::retain(AVLayerVideoGravityResizeAspect);
};
