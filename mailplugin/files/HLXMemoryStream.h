// HLXMemoryStream: a stream over a growable byte array in memory.
#pragma once

#include "mailplugin/files/HLXStream.h"

class HLXMemoryStream final : public HLXStream {
public:
  // The largest size a memory stream can have.
  static constexpr int64_t maximumSize = 2147483647;

  explicit HLXMemoryStream(int64_t initialSize = 0);
  ~HLXMemoryStream() override;

  // Capacity in bytes, always a multiple of 1024.
  virtual void setBufferSize(int64_t capacity);
  virtual int64_t bufferSize() const;
  virtual void setBuffer(uint8_t *buffer);
  // Allocates the array of bufferSize() bytes when missing; null when that fails.
  virtual uint8_t *buffer();

  bool resize(int64_t length, HLXStreamDirection direction) override;
  int32_t readBytes(void *destination, int32_t count) override;
  int32_t peekBytes(void *destination, int32_t count) override;
  int32_t bufferedBytesAtPosition(const uint8_t **bytes) override;
  int32_t writeBytes(const void *source, int32_t count) override;
  int32_t readFromStream(HLXStream *source, int32_t count) override;
  int32_t writeToStream(HLXStream *target, int32_t count) override;

  // Grows the capacity to at least the given bytes.
  bool reserve(int64_t capacity);
  // Sets the capacity to the smallest multiple of 1024 not below the request; 0 frees the array.
  bool resizeBuffer(int64_t capacity);
  int32_t _readBytes(void *destination, int32_t count, bool advance);

private:
  // Grows for many small writes by half the capacity at a time, so they stay linear.
  bool growFor(int64_t requiredSize);

  int64_t bufferSize_ = 0;
  uint8_t *buffer_ = nullptr;
};
