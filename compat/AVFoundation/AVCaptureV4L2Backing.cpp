// Video4Linux capture: devices found under /dev and watched with inotify, frames read through
// libv4l2 (loaded by the first stream) as RGB24 on a thread of each stream.
#include "AVCaptureV4L2Backing.h"

#include <AVFoundation/AVError.h>
#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <mach/mach_time.h>

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Lists cameras with plain open and ioctl calls and streams them through libv4l2, which only
// startStream needs. The first call of devices also starts a detached thread that watches /dev and
// announces changes. startStream settles a format and hands the descriptor to a Video4LinuxStream,
// whose own thread polls, reads an RGB frame, converts it to ARGB and calls the sink. Both kinds
// of thread end through an atomic flag tested between timed polls; the stream waits for its
// thread, the backing does not wait for the watcher.
struct Video4LinuxFunctions {
  decltype(&::v4l2_open) v4l2_open;
  decltype(&::v4l2_close) v4l2_close;
  decltype(&::v4l2_read) v4l2_read;
  decltype(&::v4l2_ioctl) v4l2_ioctl;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, v4l2_open);
    CF_BIND_FUNCTION(symbols, v4l2_close);
    CF_BIND_FUNCTION(symbols, v4l2_read);
    CF_BIND_FUNCTION(symbols, v4l2_ioctl);
  }
};

const Video4LinuxFunctions *video4Linux() {
  // One static for the process, so streams share the loaded library; startStream answers a null
  // result with no stream.
  static cfinternal::LibraryFunctions<Video4LinuxFunctions> functions({TBX_SONAME_LIBV4L2},
                                                                      "capturing from cameras");
  return functions.get();
}

// The number of a /dev/videoN name, or -1 for another name.
int videoNodeNumber(const char *name) {
  if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
    return -1;
  int number = 0;
  for (const char *digit = name + 5; *digit != '\0'; ++digit) {
    // The limit is tested before the next digit is taken in, so number stays at or below 1000009
    // and cannot overflow. For "video12" it goes 0, 1, 12; "video1a" gives -1.
    if (*digit < '0' || *digit > '9' || number > 100000)
      return -1;
    number = number * 10 + (*digit - '0');
  }
  return number;
}

// Each event under /dev that names a video node makes the devices be looked at again.
void watchDeviceFolder(std::shared_ptr<std::atomic<bool>> stopped) {
  const int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watcher < 0)
    return;
  // IN_ATTRIB matters because a new node may become accessible only when its permissions are set
  // after its creation.
  if (inotify_add_watch(watcher, "/dev", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    close(watcher);
    return;
  }
  alignas(inotify_event) char events[4096];
  while (!*stopped) {
    pollfd ready{watcher, POLLIN, 0};
    // The time limit bounds how long an idle watcher runs on once the flag is set: about 250 ms.
    if (poll(&ready, 1, 250) <= 0)
      continue;
    const ssize_t length = read(watcher, events, sizeof events);
    bool video = false;
    // Events vary in length, as the name and its padding follow the header. A failed read gives -1
    // and skips the loop; several events in one read lead to one announcement.
    for (ssize_t offset = 0; offset < length;) {
      const auto *event = reinterpret_cast<const inotify_event *>(events + offset);
      if (event->len > 0 && videoNodeNumber(event->name) >= 0)
        video = true;
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (video && !*stopped)
      TBXCaptureDevicesChanged();
  }
  close(watcher);
}

class Video4LinuxStream : public TBXCaptureStream {
public:
  Video4LinuxStream(const Video4LinuxFunctions &library, int descriptor, const v4l2_format &format,
                    TBXCaptureBacking::FrameSink sink)
      : library_(library), descriptor_(descriptor), format_(format), sink_(std::move(sink)),
        reader_([this] { readFrames(); }) {}
  ~Video4LinuxStream() override {
    // The order matters: the flag ends the loop after at most one idle poll of 100 ms, join waits
    // for a frame being delivered, and only then is the descriptor closed, so that no read meets a
    // closed one. The sink must not destroy the stream, since a thread cannot join itself.
    stopped_ = true;
    reader_.join();
    library_.v4l2_close(descriptor_);
  }

private:
  void readFrames() {
    const v4l2_pix_format &pixels = format_.fmt.pix;
    // Without a line length from the driver, rows count as tightly packed: 640 pixels give 1920
    // bytes, and 480 such rows 921600.
    const size_t rowBytes = pixels.bytesperline != 0 ? pixels.bytesperline : pixels.width * 3;
    std::vector<uint8_t> data(std::max<size_t>(pixels.sizeimage, rowBytes * pixels.height));
    while (!stopped_) {
      pollfd ready{descriptor_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0)
        continue;
      const ssize_t length = library_.v4l2_read(descriptor_, data.data(), data.size());
      if (length < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      if (length < 0)
        return; // the camera went away; its disconnection is announced by the watcher
      // A short frame is dropped, as deliver reads height full rows and would otherwise take in
      // leftovers of an earlier one.
      if (static_cast<size_t>(length) < rowBytes * pixels.height)
        continue;
      deliver(data.data(), rowBytes);
    }
  }

  void deliver(const uint8_t *rgb, size_t rowBytes) {
    const v4l2_pix_format &pixels = format_.fmt.pix;
    CVPixelBufferRef image = nullptr;
    if (CVPixelBufferCreate(nullptr, pixels.width, pixels.height, kCVPixelFormatType_32ARGB,
                            nullptr, &image) != kCVReturnSuccess)
      return;
    CVPixelBufferLockBaseAddress(image, 0);
    convertRGB24ToARGB(rgb, rowBytes, pixels.width, pixels.height,
                       static_cast<uint8_t *>(CVPixelBufferGetBaseAddress(image)),
                       CVPixelBufferGetBytesPerRow(image));
    CVPixelBufferUnlockBaseAddress(image, 0);
    // Stamped on delivery, after the conversion, with the host clock taken as nanoseconds.
    CMSampleTimingInfo timing{kCMTimeInvalid, CMTimeMake(int64_t(mach_absolute_time()), 1000000000),
                              kCMTimeInvalid};
    CMSampleBufferRef sample = nullptr;
    if (CMSampleBufferCreateForImageBuffer(nullptr, image, true, nullptr, nullptr, nullptr, &timing,
                                           &sample) == 0) {
      sink_(sample);
      CFRelease(sample);
    }
    CVPixelBufferRelease(image);
  }

  const Video4LinuxFunctions &library_;
  const int descriptor_;
  const v4l2_format format_;
  const TBXCaptureBacking::FrameSink sink_;
  std::atomic<bool> stopped_{false};
  // Must stay the last member: members are initialised in this order, and the thread uses the
  // others as soon as it starts.
  std::thread reader_;
};

class Video4LinuxBacking : public TBXCaptureBacking {
public:
  ~Video4LinuxBacking() override { *watcherStopped_ = true; }

  std::vector<TBXCaptureDeviceDescription> devices() override {
    startWatching();
    std::vector<std::pair<int, std::string>> nodes;
    if (DIR *folder = opendir("/dev")) {
      while (const dirent *entry = readdir(folder)) {
        const int number = videoNodeNumber(entry->d_name);
        if (number >= 0)
          nodes.emplace_back(number, std::string("/dev/") + entry->d_name);
      }
      closedir(folder);
    }
    // Sorted by number, so video2 comes before video10, which a sort of the paths would reverse.
    std::sort(nodes.begin(), nodes.end());
    std::vector<TBXCaptureDeviceDescription> present;
    for (const auto &[number, path] : nodes) {
      const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (descriptor < 0)
        continue;
      v4l2_capability capability{};
      const bool queried = ioctl(descriptor, VIDIOC_QUERYCAP, &capability) == 0;
      close(descriptor);
      // capabilities describes the whole physical device and device_caps this node alone, so a
      // camera's metadata node is not listed as a camera.
      const uint32_t capabilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                        ? capability.device_caps
                                        : capability.capabilities;
      if (!queried || (capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0)
        continue;
      TBXCaptureDeviceDescription description;
      description.uniqueID = path;
      // card may fill its array without a closing zero, hence the bounded length.
      description.localizedName = std::string(
          reinterpret_cast<const char *>(capability.card),
          strnlen(reinterpret_cast<const char *>(capability.card), sizeof capability.card));
      present.push_back(description);
    }
    return present;
  }

  long checkOpen(const std::string &uniqueID) override {
    const int descriptor = open(uniqueID.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
      close(descriptor);
      return 0;
    }
    return errno == ENOENT || errno == ENODEV || errno == ENXIO
               ? AVErrorDeviceNotConnected
               : AVErrorDeviceInUseByAnotherApplication;
  }

  std::unique_ptr<TBXCaptureStream> startStream(const std::string &uniqueID, int width, int height,
                                                FrameSink sink) override {
    const Video4LinuxFunctions *library = video4Linux();
    if (library == nullptr)
      return nullptr;
    const int descriptor = library->v4l2_open(uniqueID.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
      return nullptr;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may settle on another size than the one asked for and writes it back into format;
    // the stream goes by that. Another pixel format is refused, since deliver reads three bytes a
    // pixel.
    if (library->v4l2_ioctl(descriptor, VIDIOC_S_FMT, &format) != 0 ||
        format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 || format.fmt.pix.width == 0 ||
        format.fmt.pix.height == 0) {
      library->v4l2_close(descriptor);
      return nullptr;
    }
    // From here the stream owns the descriptor and closes it.
    return std::make_unique<Video4LinuxStream>(*library, descriptor, format, std::move(sink));
  }

private:
  // Once a backing, on a thread of its own that ends after the backing does.
  void startWatching() {
    if (watching_.exchange(true))
      return;
    std::thread(watchDeviceFolder, watcherStopped_).detach();
  }

  std::atomic<bool> watching_{false};
  // Shared with the watcher, which may outlive the backing and still read the flag.
  std::shared_ptr<std::atomic<bool>> watcherStopped_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

std::shared_ptr<TBXCaptureBacking> makeVideo4LinuxCaptureBacking() {
  return std::make_shared<Video4LinuxBacking>();
}

void convertRGB24ToARGB(const uint8_t *rgb, size_t sourceBytesPerRow, size_t width, size_t height,
                        uint8_t *argb, size_t destinationBytesPerRow) {
  // Each side steps by its own row length, so padding at the row ends is skipped. A pixel with R
  // 10, G 20, B 30 is written as 255, 10, 20, 30.
  for (size_t row = 0; row < height; ++row) {
    const uint8_t *source = rgb + row * sourceBytesPerRow;
    uint8_t *destination = argb + row * destinationBytesPerRow;
    for (size_t column = 0; column < width; ++column) {
      destination[0] = 0xFF;
      destination[1] = source[0];
      destination[2] = source[1];
      destination[3] = source[2];
      source += 3;
      destination += 4;
    }
  }
}
