// Appending to Support framework byte buffers.
#include "host/support/ByteBuffer.h"

namespace Zenth {

void ByteBuffer::Append(const void *bytes, std::size_t length) {
  if (length == 0)
    return;
  const auto *first = static_cast<const unsigned char *>(bytes);
  bytes_.insert(bytes_.end(), first, first + length);
}

} // namespace Zenth
