// A growable buffer of bytes, the Support framework's container for encoded data.
#pragma once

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

  friend bool operator==(const ByteBuffer &, const ByteBuffer &) = default;

private:
  std::vector<unsigned char> bytes_;
};

} // namespace Zenth
