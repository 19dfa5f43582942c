// Core Graphics data consumers and providers over Support framework byte buffers.
#include "host/support/ByteBuffer.h"

#include <exception>
#include <vector>

namespace Zenth {

namespace {

size_t AppendToBuffer(void *info, const void *bytes, size_t count) {
  // A writer sees a short count as a failed write, so running out of memory stops it cleanly
  // instead of unwinding through its C frames.
  try {
    static_cast<ByteBuffer *>(info)->Append(bytes, count);
  } catch (const std::exception &) {
    return 0;
  }
  return count;
}

void DeleteSnapshot(void *info, const void *, size_t) {
  delete static_cast<std::vector<unsigned char> *>(info);
}

} // namespace

CGDataConsumerRef ByteBuffer::CreateCGDataConsumer() {
  const CGDataConsumerCallbacks callbacks = {AppendToBuffer, nullptr};
  return CGDataConsumerCreate(this, &callbacks);
}

CGDataProviderRef ByteBuffer::CreateCGDataProvider() const {
  auto *snapshot = new std::vector<unsigned char>(bytes_);
  return CGDataProviderCreateWithData(snapshot, snapshot->data(), snapshot->size(), DeleteSnapshot);
}

} // namespace Zenth
