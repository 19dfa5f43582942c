// Stands in for AVFoundation's capture devices: the cameras present now, each with its name and
// media type, and the notifications that announce cameras connected and disconnected. Where the
// devices come from is the capture backing (AVCaptureBacking.h).
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <atomic>
#include <string>
#include <vector>

// Posted on the default notification centre with the device as object.
// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVCaptureDeviceWasConnectedNotification =
    CFSTR("AVCaptureDeviceWasConnectedNotification");
inline const CFStringRef AVCaptureDeviceWasDisconnectedNotification =
    CFSTR("AVCaptureDeviceWasDisconnectedNotification");

class AVCaptureDevice : public NSObject {
public:
  // The connected devices of the media type (AVMediaTypeVideo or AVMediaTypeMuxed), in the
  // backing's order. The same device keeps the same object while it stays connected.
  static std::vector<NSRef<AVCaptureDevice *>> devicesWithMediaType(CFStringRef mediaType);

  // Null for a device without a name.
  NSRef<CFStringRef> localizedName() const;
  NSRef<CFStringRef> uniqueID() const;
  bool hasMediaType(CFStringRef mediaType) const;
  bool isConnected() const;

  // The backing's identifier of the device.
  const std::string &TBXUniqueID() const { return uniqueID_; }

private:
  friend class NSObject;
  friend struct AVCaptureDeviceRegistry;
  AVCaptureDevice(std::string uniqueID, std::string name, bool muxed)
      : uniqueID_(std::move(uniqueID)), name_(std::move(name)), muxed_(muxed) {}

  const std::string uniqueID_;
  const std::string name_;
  const bool muxed_;
  std::atomic<bool> connected_{true};
};
