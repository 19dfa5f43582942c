// Inside the ImageIO stand-in: the one way the header readers and decoders reach a source's
// content, as bytes at an offset. A file is read on demand through pread, never mapped and never
// held whole, so that asking about a header costs the header; data in memory is read in place.
#pragma once

#include "compat/ImageIO/ImageHeaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace imageio {

class ImageReader {
public:
  virtual ~ImageReader() = default;
  // The content's size: a file's size when it was opened.
  virtual uint64_t size() const = 0;
  // Copies the bytes at the offset, at most count of them and none past size(); answers how many
  // were copied. Fewer than asked inside size() means the file was cut short or its read failed,
  // which cutShort() then tells.
  virtual std::size_t read(uint64_t offset, void *target, std::size_t count) const = 0;
  // The whole content as one block, when it is held in memory already; empty otherwise.
  virtual ImageBytes inMemory() const { return {}; }
  // The open file the content is read from; -1 for content in memory.
  virtual int descriptor() const { return -1; }
  // Whether a read met the end of a file before its size, or failed, or the file is now shorter
  // than when it was opened: what was read may be a mixture and is not to be trusted.
  virtual bool cutShort() const { return false; }

  // read() of exactly count bytes.
  bool readExactly(uint64_t offset, void *target, std::size_t count) const {
    return read(offset, target, count) == count;
  }
};

// Bytes in memory that stay their owner's.
class MemoryImageReader final : public ImageReader {
public:
  explicit MemoryImageReader(ImageBytes bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size; }
  std::size_t read(uint64_t offset, void *target, std::size_t count) const override;
  ImageBytes inMemory() const override { return bytes_; }

private:
  ImageBytes bytes_;
};

// A regular file read through pread from a descriptor it owns. Small reads are served from one
// window of the file read ahead, so that codecs asking for a few bytes at a time (a GIF's blocks,
// a Photoshop document's resources) cost one system call a window.
class FileImageReader final : public ImageReader {
public:
  // Takes over the open descriptor of a regular file of that size.
  FileImageReader(int descriptor, uint64_t size);
  ~FileImageReader() override;
  FileImageReader(const FileImageReader &) = delete;
  FileImageReader &operator=(const FileImageReader &) = delete;

  uint64_t size() const override { return size_; }
  std::size_t read(uint64_t offset, void *target, std::size_t count) const override;
  int descriptor() const override { return descriptor_; }
  bool cutShort() const override;

private:
  // pread until count bytes or the end; marks the file cut when it ends first.
  std::size_t readFromFile(uint64_t offset, uint8_t *target, std::size_t count) const;

  static constexpr std::size_t kWindowSize = std::size_t{64} << 10;

  int descriptor_;
  uint64_t size_;
  mutable std::mutex mutex_;
  mutable bool cut_ = false;
  mutable std::unique_ptr<uint8_t[]> window_;
  mutable uint64_t windowOffset_ = 0;
  mutable std::size_t windowLength_ = 0;
};

// A range of another reader's content (an icon's embedded PNG image), read through it.
class ImageReaderRange final : public ImageReader {
public:
  ImageReaderRange(const ImageReader &whole, uint64_t offset, uint64_t length);
  uint64_t size() const override { return length_; }
  std::size_t read(uint64_t offset, void *target, std::size_t count) const override;
  ImageBytes inMemory() const override;
  bool cutShort() const override { return whole_.cutShort(); }

private:
  const ImageReader &whole_;
  uint64_t offset_;
  uint64_t length_;
};

// The first bytes of a content, at most limit of them, as one block for the decoders that walk
// their format in memory (BMP, ICO, Photoshop): in place for content in memory, else read into a
// buffer of their size. An allocation that fails, or a read that comes short, leaves it empty.
class ContentsInMemory {
public:
  ContentsInMemory(const ImageReader &reader, uint64_t limit);
  ImageBytes bytes() const { return bytes_; }

private:
  std::unique_ptr<uint8_t[]> buffer_;
  ImageBytes bytes_;
};

} // namespace imageio
