// The process's list of capture devices, kept in step with the backing, and the announcements of
// devices that came and went.
#include <AVFoundation/AVCaptureDevice.h>

#include <AVFoundation/AVAsset.h>
#include <AVFoundation/AVCaptureBacking.h>
#include <Foundation/NSNotificationCenter.h>

#include <mutex>
#include <utility>

#include "AVCaptureV4L2Backing.h"

namespace {

// Keeps one process-wide list of device objects in step with what the backing reports. Listing
// devices and a backing's report of a change both run the same update: ask the backing, reuse the
// objects of devices still present, make objects for new ones, then post the differences. The
// mutex guards the list and the backing pointer, and is released before observers are told.
NSRef<CFStringRef> cfString(const std::string &utf8) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                              CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
}

} // namespace

struct AVCaptureDeviceRegistry {
  std::mutex mutex;
  std::shared_ptr<TBXCaptureBacking> backing;
  std::vector<NSRef<AVCaptureDevice *>> devices;

  static AVCaptureDeviceRegistry &shared() {
    static auto *registry = new AVCaptureDeviceRegistry; // lives for the process
    return *registry;
  }

  std::shared_ptr<TBXCaptureBacking> backingInUse() {
    std::lock_guard lock(mutex);
    if (!backing)
      backing = makeVideo4LinuxCaptureBacking();
    return backing;
  }

  // Objects still held by callers turn disconnected here. A null replacement leaves the backing
  // empty, and the next backingInUse creates the Video4Linux one.
  void reset(std::shared_ptr<TBXCaptureBacking> replacement) {
    std::shared_ptr<TBXCaptureBacking> previous;
    std::lock_guard lock(mutex);
    for (auto &device : devices)
      device->connected_ = false;
    devices.clear();
    previous = std::exchange(backing, std::move(replacement));
    // previous ends after the lock is released (declared before it).
  }

  // Brings the list in step with the backing and announces the differences.
  void update() {
    // The backing is asked without the mutex held, so the result has to be dropped below if
    // another backing took its place in the meantime.
    std::shared_ptr<TBXCaptureBacking> source = backingInUse();
    const std::vector<TBXCaptureDeviceDescription> present = source->devices();
    std::vector<NSRef<AVCaptureDevice *>> connected, disconnected;
    {
      std::lock_guard lock(mutex);
      if (source != backing)
        return; // replaced meanwhile
      std::vector<NSRef<AVCaptureDevice *>> updated;
      // With A and B known and B and C present, B keeps its object, C gets a new one and A is
      // marked disconnected; the list becomes B, C in the backing's order.
      for (const TBXCaptureDeviceDescription &description : present) {
        NSRef<AVCaptureDevice *> device;
        for (auto &known : devices) {
          // All three must match, so a device that shows up under the same identifier with another
          // name counts as one disconnected and one connected.
          if (known->uniqueID_ == description.uniqueID &&
              known->name_ == description.localizedName && known->muxed_ == description.muxed)
            device = known;
        }
        if (!device) {
          device = NSObject::make<AVCaptureDevice>(description.uniqueID, description.localizedName,
                                                   description.muxed);
          connected.push_back(device);
        }
        updated.push_back(device);
      }
      for (auto &known : devices) {
        bool kept = false;
        for (auto &device : updated)
          kept = kept || device.get() == known.get();
        if (!kept) {
          known->connected_ = false;
          disconnected.push_back(known);
        }
      }
      devices = std::move(updated);
    }
    // Posted after the lock is released because an observer may list the devices again, which
    // takes the same mutex. The two local vectors keep the devices alive meanwhile.
    NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
    for (auto &device : disconnected)
      center->postNotificationName(AVCaptureDeviceWasDisconnectedNotification, device.get());
    for (auto &device : connected)
      center->postNotificationName(AVCaptureDeviceWasConnectedNotification, device.get());
  }

  std::vector<NSRef<AVCaptureDevice *>> snapshot() {
    std::lock_guard lock(mutex);
    return devices;
  }
};

void TBXSetCaptureBacking(std::shared_ptr<TBXCaptureBacking> backing) {
  AVCaptureDeviceRegistry::shared().reset(std::move(backing));
}

std::shared_ptr<TBXCaptureBacking> TBXCaptureBackingInUse() {
  return AVCaptureDeviceRegistry::shared().backingInUse();
}

void TBXCaptureDevicesChanged() {
  AVCaptureDeviceRegistry::shared().update();
}

std::vector<NSRef<AVCaptureDevice *>> AVCaptureDevice::devicesWithMediaType(CFStringRef mediaType) {
  AVCaptureDeviceRegistry &registry = AVCaptureDeviceRegistry::shared();
  // Listing refreshes first and so can itself post notifications; on a still empty list, each
  // device present is announced as connected.
  registry.update();
  std::vector<NSRef<AVCaptureDevice *>> matching;
  for (auto &device : registry.snapshot()) {
    if (device->hasMediaType(mediaType))
      matching.push_back(device);
  }
  return matching;
}

NSRef<CFStringRef> AVCaptureDevice::localizedName() const {
  return name_.empty() ? nullptr : cfString(name_);
}

NSRef<CFStringRef> AVCaptureDevice::uniqueID() const {
  return cfString(uniqueID_);
}

bool AVCaptureDevice::hasMediaType(CFStringRef mediaType) const {
  if (mediaType == nullptr)
    return false;
  // A muxed device answers only to the muxed type, not to video as well.
  return CFEqual(mediaType, muxed_ ? AVMediaTypeMuxed : AVMediaTypeVideo);
}

// Once false this stays false: a device that comes back is given a new object. The flag is atomic,
// so no lock is needed to read it.
bool AVCaptureDevice::isConnected() const {
  return connected_;
}
