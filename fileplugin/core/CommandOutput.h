// Where a command's output goes while the runner reads it: gathered whole as bytes, or decoded
// from UTF-8 into a host text one read at a time, so that the output is never held twice.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstddef>

namespace varnel {

// The runner reads straight into the room a receiver offers and then hands it what it read.
class CommandOutputReceiver {
public:
  virtual ~CommandOutputReceiver() = default;
  // Room for `count` more bytes; null without memory.
  virtual char *room(std::size_t count) = 0;
  // Takes the first `count` bytes of the room just offered; false without memory.
  virtual bool take(std::size_t count) = 0;
};

// The output as the command wrote it, in one block that grows in place where the system can (a
// large block is moved by remapping its pages), never filled with anything but the output.
class CommandOutputBytes final : public CommandOutputReceiver {
public:
  CommandOutputBytes() = default;
  ~CommandOutputBytes() override;
  CommandOutputBytes(const CommandOutputBytes &) = delete;
  CommandOutputBytes &operator=(const CommandOutputBytes &) = delete;
  char *room(std::size_t count) override;
  bool take(std::size_t count) override {
    size_ += count;
    return true;
  }
  char *data() { return bytes_; }
  std::size_t size() const { return size_; }
  // Keeps the first `size` bytes (never more than there are).
  void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }

private:
  char *bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// UTF-8 output appended to a host text as it is read, each read decoded while it is still in the
// cache and added to the text's units, which grow in place: the output is held once, as the
// text. A character or a CR LF that a read splits is completed by the next one, so that the text
// is what decoding the whole output at once would give (an invalid byte becomes U+FFFD).
class CommandOutputUtf8Text final : public CommandOutputReceiver {
public:
  // With lineEndsToCR every CR LF, LF and CR becomes CR.
  CommandOutputUtf8Text(tbx::Text &text, bool lineEndsToCR);
  ~CommandOutputUtf8Text() override;
  CommandOutputUtf8Text(const CommandOutputUtf8Text &) = delete;
  CommandOutputUtf8Text &operator=(const CommandOutputUtf8Text &) = delete;
  char *room(std::size_t count) override;
  bool take(std::size_t count) override;
  // Adds what was held back for a next read that will not come: the bytes of a character the
  // output ends inside, each as U+FFFD. False without memory.
  bool finish();

private:
  bool append(std::size_t count);

  tbx::Text &text_;
  tbx::TextUniquePtr piece_;
  const bool lineEndsToCR_;
  bool afterCR_ = false; // the last byte read was a CR, whose LF the next read may begin with
  char *bytes_ = nullptr;
  std::size_t held_ = 0; // bytes of a split character at the start of bytes_
  std::size_t capacity_ = 0;
};

} // namespace varnel
