// The receivers of a command's output: a growing block of bytes, and a UTF-8 decoder that appends
// to a host text read by read.
#include "fileplugin/core/CommandOutput.h"

#include "fileplugin/core/LineEndings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace varnel {

namespace {

// The smallest block a growing output allocates.
constexpr std::size_t kSmallestOutputBlock = 64 * 1024;

// Grows a block of malloc's memory to hold `needed` bytes, at least doubling it; false without
// memory (the block is then unchanged).
bool growBlock(char *&bytes, std::size_t &capacity, std::size_t needed) {
  if (needed <= capacity)
    return true;
  const std::size_t grown = std::max({needed, capacity * 2, kSmallestOutputBlock});
  void *moved = std::realloc(bytes, grown);
  if (moved == nullptr)
    return false;
  bytes = static_cast<char *>(moved);
  capacity = grown;
  return true;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that needs more than are there:
// the lead byte and the continuation bytes after it. Decoding cuts before them and takes them up
// again with the next read. Any other byte a character cannot continue across, so a cut there
// gives what decoding the whole would.
std::size_t splitCharacterLength(const char *bytes, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if (byte < 0x80)
      return 0;
    if (byte < 0xC0)
      continue; // a continuation byte: its lead, if any, is further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return back < needed ? back : 0;
  }
  return 0;
}

} // namespace

CommandOutputBytes::~CommandOutputBytes() {
  std::free(bytes_);
}

char *CommandOutputBytes::room(std::size_t count) {
  return growBlock(bytes_, capacity_, size_ + count) ? bytes_ + size_ : nullptr;
}

CommandOutputUtf8Text::CommandOutputUtf8Text(tbx::Text &text, bool lineEndsToCR)
    : text_(text), lineEndsToCR_(lineEndsToCR) {}

CommandOutputUtf8Text::~CommandOutputUtf8Text() {
  std::free(bytes_);
}

char *CommandOutputUtf8Text::room(std::size_t count) {
  return growBlock(bytes_, capacity_, held_ + count) ? bytes_ + held_ : nullptr;
}

bool CommandOutputUtf8Text::take(std::size_t count) {
  if (count == 0)
    return true;
  char *read = bytes_ + held_;
  if (lineEndsToCR_) {
    const bool endsWithCR = read[count - 1] == '\r';
    // The LF of a CR LF the previous read ended inside.
    if (afterCR_ && read[0] == '\n')
      std::memmove(read, read + 1, --count);
    afterCR_ = endsWithCR;
    count = convertByteLineEndsToCR(read, count);
  }
  const std::size_t size = held_ + count;
  const std::size_t split = splitCharacterLength(bytes_, size);
  if (!append(size - split))
    return false;
  std::memmove(bytes_, bytes_ + size - split, split);
  held_ = split;
  return true;
}

bool CommandOutputUtf8Text::finish() {
  const bool appended = append(held_);
  held_ = 0;
  return appended;
}

bool CommandOutputUtf8Text::append(std::size_t count) {
  if (count == 0)
    return true;
  try {
    piece_->AssignWithLength(bytes_, static_cast<uint32_t>(count), tbx::kEncodingUTF8);
    text_.AppendText(*piece_);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

} // namespace varnel
