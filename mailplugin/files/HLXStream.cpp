// HLXStream: accessors, texts and the base behaviour of resize, reposition and the data
// operations that every concrete stream overrides.
#include "mailplugin/files/HLXStream.h"

#include <new>

#include "mailplugin/text/StrCat.h"

std::string &HLXStream::mutableWriteLineBuffer() {
  return writeLineBuffer_;
}
const std::string &HLXStream::writeLineBuffer() const {
  return writeLineBuffer_;
}
// Stores the number alone; a position beyond the new size is corrected by the callers, as resize
// does.
void HLXStream::setSize(int64_t size) {
  size_ = size;
}
int64_t HLXStream::size() const {
  return size_;
}
// Takes the number unchecked. reposition is the call that keeps it between 0 and the size.
void HLXStream::setPosition(int64_t position) {
  position_ = position;
}
int64_t HLXStream::position() const {
  return position_;
}
ucstring &HLXStream::mutableErrorString() {
  return errorString_;
}
const ucstring &HLXStream::errorString() const {
  return errorString_;
}
ucstring &HLXStream::mutableWarningString() {
  return warningString_;
}
const ucstring &HLXStream::warningString() const {
  return warningString_;
}
void HLXStream::setStreamEndedWithLineEnding(bool ended) {
  streamEndedWithLineEnding_ = ended;
}
bool HLXStream::streamEndedWithLineEnding() const {
  return streamEndedWithLineEnding_;
}
// Takes ownership and frees the former buffer. The new one must come from new[] and hold at least
// readLineChunkSize bytes; after null, readLineBuffer() allocates again.
void HLXStream::setReadLineBuffer(uint8_t *buffer) {
  readLineBuffer_.reset(buffer);
}

uint8_t *HLXStream::readLineBuffer() {
  if (!readLineBuffer_)
    readLineBuffer_.reset(new (std::nothrow) uint8_t[readLineChunkSize + 2]);
  return readLineBuffer_.get();
}

HLXStream::~HLXStream() = default;

void HLXStream::clearTexts() {
  mutableErrorString().clear();
  mutableWarningString().clear();
}

void HLXStream::setError(const ucstring &text) {
  mutableErrorString() = text;
}
void HLXStream::setWarning(const ucstring &text) {
  mutableWarningString() = text;
}
void HLXStream::setError(const char *text) {
  mutableErrorString() = ucstringFromUTF8CStr(text);
}
void HLXStream::setWarning(const char *text) {
  mutableWarningString() = ucstringFromUTF8CStr(text);
}

// Base behaviour: the length is taken as the new size whatever the direction, and just the numbers
// change. HLXMemoryStream overrides it to handle its bytes.
bool HLXStream::resize(int64_t length, HLXStreamDirection) {
  clearTexts();
  if (length != size())
    setSize(length);
  if (position() > size())
    setPosition(size());
  return true;
}

// Does not fail but clamps the target. With a size of 100 and position 40, moving 80 on ends at
// 100, moving -50 ends at 0, and 30 or -30 from the end gives 70.
bool HLXStream::reposition(int64_t offset, HLXStreamDirection direction) {
  clearTexts();
  int64_t target = position();
  int64_t magnitude = offset < 0 ? -offset : offset;
  switch (direction) {
  case streamFromStart:
    target = offset > size() ? size() : offset;
    break;
  case streamFromEnd:
    target = magnitude >= size() ? 0 : size() - magnitude;
    break;
  case streamFromCurrent:
    target = position() + offset;
    if (target > size())
      target = size();
    break;
  }
  setPosition(target < 0 ? 0 : target);
  return true;
}

int32_t HLXStream::readBytes(void *, int32_t) {
  clearTexts();
  setError("readBytes() Base Function is not overridden");
  return 0;
}

// Leaves the error text alone, unlike the other base operations: answering 0 is a normal reply
// here, and the line layer then falls back to peekBytes.
int32_t HLXStream::bufferedBytesAtPosition(const uint8_t **bytes) {
  *bytes = nullptr;
  return 0;
}

int32_t HLXStream::peekBytes(void *, int32_t) {
  clearTexts();
  setError("peekBytes() Base Function is not overridden");
  return 0;
}

int32_t HLXStream::writeBytes(const void *, int32_t) {
  clearTexts();
  setError("writeBytes() Base Function is not overridden");
  return 0;
}

int32_t HLXStream::readFromStream(HLXStream *, int32_t) {
  clearTexts();
  setError("readFromStream() Base Function is not overridden");
  return 0;
}

int32_t HLXStream::writeToStream(HLXStream *, int32_t) {
  clearTexts();
  setError("writeToStream() Base Function is not overridden");
  return 0;
}
