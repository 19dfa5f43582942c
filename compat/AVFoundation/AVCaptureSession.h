// Stands in for AVFoundation's capture session with its inputs and outputs: a session joins a
// device input to video data outputs, and while it runs hands each frame of the device to the
// outputs, which pass it to their sample-buffer delegate on the delegate's queue.
#pragma once

#include <AVFoundation/AVCaptureDevice.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <Foundation/NSObject.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TBXCaptureStream;

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVCaptureSessionPresetHigh = CFSTR("AVCaptureSessionPresetHigh");
inline const CFStringRef AVCaptureSessionPresetMedium = CFSTR("AVCaptureSessionPresetMedium");
inline const CFStringRef AVCaptureSessionPresetLow = CFSTR("AVCaptureSessionPresetLow");
inline const CFStringRef AVCaptureSessionPreset640x480 = CFSTR("AVCaptureSessionPreset640x480");
inline const CFStringRef AVCaptureSessionPreset1280x720 = CFSTR("AVCaptureSessionPreset1280x720");

class AVCaptureInput : public NSObject {
protected:
  AVCaptureInput() = default;
};

class AVCaptureDeviceInput : public AVCaptureInput {
public:
  // Null, with an AVFoundation error in error (when given), when the device is not connected
  // or cannot be opened.
  static NSRef<AVCaptureDeviceInput *> deviceInputWithDevice(AVCaptureDevice *device,
                                                             NSRef<CFErrorRef> *error);
  AVCaptureDevice *device() const { return device_.get(); }

private:
  friend class NSObject;
  explicit AVCaptureDeviceInput(AVCaptureDevice *device)
      : device_(NSRef<AVCaptureDevice *>::retain(device)) {}
  NSRef<AVCaptureDevice *> device_;
};

// The link between an input and an output through which frames pass.
class AVCaptureConnection : public NSObject {
public:
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

private:
  friend class NSObject;
  AVCaptureConnection() = default;
  std::atomic<bool> enabled_{true};
};

class AVCaptureOutput : public NSObject {
public:
  AVCaptureConnection *connection() const { return connection_.get(); }

protected:
  AVCaptureOutput() : connection_(NSObject::make<AVCaptureConnection>()) {}

private:
  NSRef<AVCaptureConnection *> connection_;
};

class AVCaptureVideoDataOutput;

// Held, not owned, by the output; called on the output's queue, one frame at a time. The sample
// buffer is borrowed for the call.
class AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
  virtual void captureOutputDidOutputSampleBufferFromConnection(
      AVCaptureOutput *output, CMSampleBufferRef sampleBuffer, AVCaptureConnection *connection) = 0;
};

class AVCaptureVideoDataOutput : public AVCaptureOutput {
public:
  AVCaptureVideoDataOutput();
  ~AVCaptureVideoDataOutput() override;

  // With it set (the default), a frame that arrives while the delegate still works on an earlier
  // one is dropped instead of queued.
  bool alwaysDiscardsLateVideoFrames() const { return alwaysDiscardsLateVideoFrames_; }
  void setAlwaysDiscardsLateVideoFrames(bool discards) {
    alwaysDiscardsLateVideoFrames_ = discards;
  }
  // The settings asked for (kCVPixelBufferPixelFormatTypeKey); not retained. The stand-in's
  // devices send 32-bit ARGB, which is what this system asks for.
  CFDictionaryRef videoSettings() const { return videoSettings_.get(); }
  void setVideoSettings(CFDictionaryRef settings);
  // The queue is retained. Waits until a call of the old delegate under way has returned, so
  // that after clearing the delegate none of its calls runs any more.
  void setSampleBufferDelegate(AVCaptureVideoDataOutputSampleBufferDelegate *delegate,
                               dispatch_queue_t queue);
  AVCaptureVideoDataOutputSampleBufferDelegate *sampleBufferDelegate() const;
  dispatch_queue_t sampleBufferCallbackQueue() const;

  // The session hands each frame here from its device's thread.
  void TBXReceiveFrame(CMSampleBufferRef frame);
  // Frames dropped because the delegate was still busy.
  unsigned long TBXDiscardedFrameCount() const { return discarded_; }

private:
  void callDelegate(CMSampleBufferRef frame);

  std::atomic<bool> alwaysDiscardsLateVideoFrames_{true};
  NSRef<CFDictionaryRef> videoSettings_;
  mutable std::mutex stateMutex_;
  // Held during each delegate call, so that changing the delegate waits for it.
  std::mutex callMutex_;
  AVCaptureVideoDataOutputSampleBufferDelegate *delegate_ = nullptr;
  dispatch_queue_t queue_ = nullptr;
  unsigned pending_ = 0;
  std::atomic<unsigned long> discarded_{0};
};

class AVCaptureSession : public NSObject {
public:
  AVCaptureSession();
  ~AVCaptureSession() override;

  // Every preset above is accepted.
  bool canSetSessionPreset(CFStringRef preset) const;
  void setSessionPreset(CFStringRef preset);
  CFStringRef sessionPreset() const;

  // One device input at a time; an input already added cannot be added again.
  bool canAddInput(AVCaptureInput *input) const;
  void addInput(AVCaptureInput *input);
  void removeInput(AVCaptureInput *input);
  std::vector<NSRef<AVCaptureInput *>> inputs() const;
  bool canAddOutput(AVCaptureOutput *output) const;
  void addOutput(AVCaptureOutput *output);
  void removeOutput(AVCaptureOutput *output);
  std::vector<NSRef<AVCaptureOutput *>> outputs() const;

  // While running with an input, the input's device sends its frames to the outputs.
  void startRunning();
  void stopRunning();
  bool isRunning() const;

private:
  // Starts or ends the device's stream as running and the input say; under configuration_.
  void updateStream();
  void distribute(CMSampleBufferRef frame);

  // Serialises changes of the configuration, including starting and ending the stream.
  mutable std::recursive_mutex configuration_;
  // Guards the members below; never held while the stream is ended.
  mutable std::mutex mutex_;
  NSRef<CFStringRef> preset_ = NSRef<CFStringRef>::retain(AVCaptureSessionPresetHigh);
  std::vector<NSRef<AVCaptureInput *>> inputs_;
  std::vector<NSRef<AVCaptureOutput *>> outputs_;
  bool running_ = false;
  std::unique_ptr<TBXCaptureStream> stream_;
  const AVCaptureDevice *streamDevice_ = nullptr;
};
