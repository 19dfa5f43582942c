// HLXMemoryStream: reads, writes and sizes of a byte array that grows in steps of 1024 bytes.
#include "mailplugin/files/HLXMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Capacities are counted in these steps, so that small writes one after another mostly find room
// already there.
constexpr int64_t capacityStep = 1024;
constexpr const char *truncatingWarning =
    "Memory Streams cannot be larger than 32-bit; truncating size.";

// Rounds up: 1 gives 1024, 1024 stays 1024 and 1025 gives 2048. The request must not be negative.
// The result needs 64 bits, since maximumSize rounds up to 2147483648.
int64_t roundedCapacity(int64_t request) {
  return (request + capacityStep - 1) / capacityStep * capacityStep;
}

} // namespace

// Records a capacity without allocating. The array comes with the first call of buffer(), and the
// size stays 0 whatever capacity is asked for.
HLXMemoryStream::HLXMemoryStream(int64_t initialSize) {
  resizeBuffer(initialSize);
}

HLXMemoryStream::~HLXMemoryStream() {
  std::free(buffer_);
}

// Changes the number alone. resizeBuffer needs the old number to find the bytes it has to clear,
// so it calls this after realloc.
void HLXMemoryStream::setBufferSize(int64_t capacity) {
  bufferSize_ = capacity;
}
int64_t HLXMemoryStream::bufferSize() const {
  return bufferSize_;
}
// Takes ownership of the array, which must come from malloc, calloc or realloc because it is later
// freed or resized with their counterparts. Capacity, size and position are left to the caller.
void HLXMemoryStream::setBuffer(uint8_t *buffer) {
  if (buffer != buffer_)
    std::free(buffer_);
  buffer_ = buffer;
}

// calloc delivers zeros, which starts the rule that bytes past the size are zero. With a capacity
// of 0 nothing is allocated and the answer is null.
uint8_t *HLXMemoryStream::buffer() {
  if (!buffer_ && bufferSize() > 0)
    buffer_ = static_cast<uint8_t *>(std::calloc(bufferSize(), 1));
  return buffer_;
}

bool HLXMemoryStream::resizeBuffer(int64_t capacity) {
  if (capacity < 0) {
    setError("Can't have a negative buffer size.");
    return false;
  }
  // The largest capacity ever needed holds maximumSize bytes.
  int64_t rounded = roundedCapacity(std::min(capacity, maximumSize));
  // Only a request of 0 gets here, as anything from 1 up rounds to at least 1024.
  if (rounded == 0) {
    if (buffer_) {
      setBuffer(nullptr);
      setSize(0);
      setPosition(0);
    }
    setBufferSize(0);
    return true;
  }
  // Without an array there is nothing to move, and the new capacity is just recorded below.
  if (buffer_ && rounded != bufferSize()) {
    // realloc moves large arrays by remapping pages rather than copying them.
    auto *resized = static_cast<uint8_t *>(std::realloc(buffer_, rounded));
    // The old array stays valid when realloc fails, and buffer_ still points to it, so contents,
    // size and capacity are unchanged.
    if (!resized) {
      setError("Could not Resize Memory Stream Buffer.");
      return false;
    }
    // Bytes past the size are kept zero.
    if (rounded > bufferSize())
      std::memset(resized + bufferSize(), 0, rounded - bufferSize());
    buffer_ = resized;
    // Shrinking cuts the contents at the rounded capacity: with 1500 bytes stored, a request of
    // 1000 leaves 1024. The position then follows the size.
    if (size() > rounded)
      setSize(rounded);
    if (position() > size())
      setPosition(size());
  }
  setBufferSize(rounded);
  return true;
}

// Only grows; a smaller request changes nothing.
bool HLXMemoryStream::reserve(int64_t capacity) {
  if (bufferSize() < capacity)
    return resizeBuffer(capacity);
  return true;
}

bool HLXMemoryStream::growFor(int64_t requiredSize) {
  if (requiredSize > maximumSize) {
    setError("Could not Resize Memory Stream Buffer.");
    return false;
  }
  // The capacity may have been recorded without an array, so buffer() allocates it now. Callers
  // use buffer_ directly after a true answer.
  if (requiredSize <= bufferSize())
    return buffer() != nullptr || requiredSize == 0;
  // From 1024, a need of 1025 asks for 1536, which rounds to 2048. A need beyond half as much
  // again is taken as it is.
  int64_t grown = std::max(requiredSize, bufferSize() + bufferSize() / 2);
  if (!resizeBuffer(std::min(grown, maximumSize)))
    return false;
  if (!buffer()) {
    setError("Could not Resize Memory Stream Buffer.");
    return false;
  }
  return true;
}

// Common body of readBytes and peekBytes, which differ only in whether the position moves.
int32_t HLXMemoryStream::_readBytes(void *destination, int32_t count, bool advance) {
  clearTexts();
  if (!destination) {
    setError("Output Buffer is NULL.");
    return 0;
  }
  if (count < 1) {
    setWarning("Nothing to Read");
    return 0;
  }
  if (!buffer_) {
    setWarning("No Buffer to Read");
    return 0;
  }
  int64_t available = size() - position();
  // Near the end fewer bytes are copied, with no error or warning: at position 8 of 10, a request
  // for 5 answers 2.
  int32_t copied = static_cast<int32_t>(std::min<int64_t>(count, available < 0 ? 0 : available));
  if (copied > 0)
    std::memcpy(destination, buffer_ + position(), copied);
  if (advance)
    setPosition(position() + copied);
  return copied;
}

int32_t HLXMemoryStream::readBytes(void *destination, int32_t count) {
  return _readBytes(destination, count, true);
}

int32_t HLXMemoryStream::peekBytes(void *destination, int32_t count) {
  return _readBytes(destination, count, false);
}

int32_t HLXMemoryStream::bufferedBytesAtPosition(const uint8_t **bytes) {
  *bytes = nullptr;
  int64_t available = size() - position();
  if (!buffer_ || available <= 0)
    return 0;
  *bytes = buffer_ + position();
  return static_cast<int32_t>(std::min<int64_t>(available, INT32_MAX));
}

int32_t HLXMemoryStream::writeBytes(const void *source, int32_t count) {
  clearTexts();
  if (!source) {
    setError("Input Buffer is NULL.");
    return 0;
  }
  if (count < 1) {
    setWarning("Nothing to Write");
    return 0;
  }
  // Must come before buffer_ is used, since growth may move the array. For the same reason the
  // source must not lie in this stream's own array. When it fails, nothing has been written.
  if (!growFor(position() + count))
    return 0;
  std::memcpy(buffer_ + position(), source, count);
  setPosition(position() + count);
  if (position() > size())
    setSize(position());
  return count;
}

int32_t HLXMemoryStream::readFromStream(HLXStream *source, int32_t count) {
  clearTexts();
  if (!source) {
    setError("Input Stream is NULL.");
    return 0;
  }
  if (count < 1) {
    setWarning("Nothing to Read");
    return 0;
  }
  if (!growFor(position() + count))
    return 0;
  int32_t read = source->readBytes(buffer_ + position(), count);
  // The room was made for the full count, but position and size move only by what the source
  // delivered.
  if (read > 0) {
    setPosition(position() + read);
    if (position() > size())
      setSize(position());
  }
  if (!source->errorString().empty())
    setError(source->errorString());
  return read;
}

int32_t HLXMemoryStream::writeToStream(HLXStream *target, int32_t count) {
  clearTexts();
  if (!target) {
    setError("Output Stream is NULL.");
    return 0;
  }
  if (count < 1) {
    setWarning("Nothing to Write");
    return 0;
  }
  if (!buffer_) {
    setWarning("No Buffer to Write");
    return 0;
  }
  int32_t cut = static_cast<int32_t>(std::min<int64_t>(count, size() - position()));
  if (cut < 1)
    return 0;
  int32_t written = target->writeBytes(buffer_ + position(), cut);
  if (written != cut) {
    // The target keeps its own error; the bytes it refused stay unread here.
    setError(target->errorString().empty()
                 ? ucstringFromUTF8CStr("Could not write all bytes to the Output Stream.")
                 : target->errorString());
    if (written > 0)
      setPosition(position() + written);
    return written;
  }
  setPosition(position() + cut);
  return cut;
}

// From the start the length is the new size. From the end, 30 and -30 both cut a size of 100 to
// 70. From the current position, -10 at position 40 gives 30. Shrinking keeps the capacity.
bool HLXMemoryStream::resize(int64_t length, HLXStreamDirection direction) {
  clearTexts();
  if (length == size()) {
    setWarning("New Size equals Old Size");
    return true;
  }
  int64_t magnitude = length < 0 ? -length : length;
  int64_t newSize = size();
  switch (direction) {
  case streamFromStart:
    newSize = length;
    break;
  case streamFromEnd:
    newSize = magnitude >= size() ? 0 : size() - magnitude;
    break;
  case streamFromCurrent:
    newSize = position() + length;
    break;
  }
  if (newSize > maximumSize) {
    newSize = maximumSize;
    setWarning(truncatingWarning);
  }
  if (newSize < 1)
    newSize = 0;
  if (newSize > 0 && !growFor(newSize))
    return false;
  // Bytes past the size are kept zero, so a later growth shows zeros without touching them.
  if (newSize < size() && buffer_)
    std::memset(buffer_ + newSize, 0, size() - newSize);
  // Set after the room is there, so a failed growth leaves the old size in place.
  setSize(newSize);
  if (position() > size())
    setPosition(size());
  return errorString().empty();
}
