// Reading a source's content at an offset: from memory in place, or from a file through pread.
#include "compat/ImageIO/ImageReader.h"

#include "compat/ImageIO/ImageIOTesting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::atomic<void (*)(int, uint64_t)> gFileReadObserver{nullptr};

// Bytes asked for by one pread: a decoder that reads a large file whole still reads it in steps.
constexpr std::size_t kLargestFileRead = std::size_t{4} << 20;

// The count of bytes inside [0, size) from the offset, at most count.
std::size_t countInside(uint64_t size, uint64_t offset, std::size_t count) {
  if (offset >= size)
    return 0;
  return static_cast<std::size_t>(std::min<uint64_t>(count, size - offset));
}

} // namespace

void ImageIOObserveFileReadsForTesting(void (*observer)(int descriptor, uint64_t offset)) {
  gFileReadObserver = observer;
}

namespace imageio {

std::size_t MemoryImageReader::read(uint64_t offset, void *target, std::size_t count) const {
  const std::size_t taken = countInside(bytes_.size, offset, count);
  if (taken > 0)
    std::memcpy(target, bytes_.data + offset, taken);
  return taken;
}

FileImageReader::FileImageReader(int descriptor, uint64_t size)
    : descriptor_(descriptor), size_(size) {}

FileImageReader::~FileImageReader() {
  close(descriptor_);
}

std::size_t FileImageReader::readFromFile(uint64_t offset, uint8_t *target,
                                          std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    if (void (*observer)(int, uint64_t) = gFileReadObserver.load())
      observer(descriptor_, offset + done);
    const ssize_t got = pread(descriptor_, target + done, std::min(count - done, kLargestFileRead),
                              static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      // The file ends before the size it had when opened, or cannot be read: a cut.
      cut_ = true;
      break;
    }
  }
  return done;
}

std::size_t FileImageReader::read(uint64_t offset, void *target, std::size_t count) const {
  count = countInside(size_, offset, count);
  if (count == 0)
    return 0;
  auto *bytes = static_cast<uint8_t *>(target);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (cut_)
    return 0;
  if (offset >= windowOffset_ && offset + count <= windowOffset_ + windowLength_) {
    std::memcpy(bytes, window_.get() + (offset - windowOffset_), count);
    return count;
  }
  // A large read goes straight to its target; a small one fills the window from its offset.
  if (count >= kWindowSize / 2)
    return readFromFile(offset, bytes, count);
  if (!window_) {
    window_.reset(new (std::nothrow) uint8_t[kWindowSize]);
    if (!window_)
      return readFromFile(offset, bytes, count);
  }
  const std::size_t wanted = countInside(size_, offset, kWindowSize);
  windowLength_ = 0;
  const std::size_t got = readFromFile(offset, window_.get(), wanted);
  if (got < wanted)
    return 0;
  windowOffset_ = offset;
  windowLength_ = got;
  std::memcpy(bytes, window_.get(), count);
  return count;
}

bool FileImageReader::cutShort() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  struct stat status {};
  if (!cut_ && (fstat(descriptor_, &status) != 0 || static_cast<uint64_t>(status.st_size) < size_))
    cut_ = true;
  return cut_;
}

ImageReaderRange::ImageReaderRange(const ImageReader &whole, uint64_t offset, uint64_t length)
    : whole_(whole), offset_(std::min(offset, whole.size())),
      length_(std::min(length, whole.size() - offset_)) {}

std::size_t ImageReaderRange::read(uint64_t offset, void *target, std::size_t count) const {
  count = countInside(length_, offset, count);
  return count == 0 ? 0 : whole_.read(offset_ + offset, target, count);
}

ImageBytes ImageReaderRange::inMemory() const {
  const ImageBytes whole = whole_.inMemory();
  if (whole.data == nullptr)
    return {};
  return {whole.data + offset_, static_cast<std::size_t>(length_)};
}

ContentsInMemory::ContentsInMemory(const ImageReader &reader, uint64_t limit) {
  const uint64_t size = std::min(reader.size(), limit);
  if (const ImageBytes held = reader.inMemory(); held.data != nullptr) {
    bytes_ = {held.data, static_cast<std::size_t>(size)};
    return;
  }
  if (size == 0 || size > SIZE_MAX)
    return;
  buffer_.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(size)]);
  if (!buffer_ || !reader.readExactly(0, buffer_.get(), static_cast<std::size_t>(size))) {
    buffer_.reset();
    return;
  }
  bytes_ = {buffer_.get(), static_cast<std::size_t>(size)};
}

} // namespace imageio
