// A growable buffer of bytes, the Support framework's container for encoded data.
#pragma once

#include <CoreGraphics/CGDataConsumer.h>
#include <CoreGraphics/CGDataProvider.h>

#include <cstddef>
#include <vector>

namespace Zenth {

class ByteBuffer {
public:
  ByteBuffer() = default;
  ByteBuffer(const void *bytes, std::size_t length) { Append(bytes, length); }

  // Reserves room for the first bytes, so that a writer of known size appends without copying.
  void InitialWindowAlloc(std::size_t capacity) { bytes_.reserve(capacity); }
  void Append(const void *bytes, std::size_t length);
  void Clear() { bytes_.clear(); }

  const unsigned char *GetBytes() const { return bytes_.data(); }
  unsigned char *GetBytes() { return bytes_.data(); }
  std::size_t GetLength() const { return bytes_.size(); }
  bool IsEmpty() const { return bytes_.empty(); }

  // A consumer that appends every write to this buffer, which must outlive it. The caller
  // releases it.
  CGDataConsumerRef CreateCGDataConsumer();
  // A provider over the bytes the buffer holds now. It keeps its own copy, so a provider kept
  // after the buffer changes or goes away (a cached PDF document's) still reads valid bytes. The
  // caller releases it.
  CGDataProviderRef CreateCGDataProvider() const;

  friend bool operator==(const ByteBuffer &, const ByteBuffer &) = default;

private:
  std::vector<unsigned char> bytes_;
};

} // namespace Zenth
