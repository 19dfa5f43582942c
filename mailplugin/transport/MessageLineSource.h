// Where a transfer takes the message from: the MIME writer's lines one at a time, its end and
// its own errors, and the progress of the part being written.
#pragma once

#include <string>

#include "mailplugin/text/ucstring.h"

class SMTPEmail;

class MessageLineSource {
public:
  virtual ~MessageLineSource() = default;
  // The next line; *addCRLF false when the line carries its own line ends.
  virtual std::string getLine(bool *addCRLF) = 0;
  // Whether the writer has handed out everything: its next line is the end marker ".".
  virtual bool atEnd() const = 0;
  // Why the writer ended the message early; empty while it writes the whole message.
  virtual ucstring writeError() const = 0;
  virtual void getStatus(ucstring *detail, short *percent) const = 0;
};

// The lines of a session's message as its MIME writer produces them.
class SMTPEmailLineSource final : public MessageLineSource {
public:
  explicit SMTPEmailLineSource(SMTPEmail &message) : message_(message) {}
  std::string getLine(bool *addCRLF) override;
  bool atEnd() const override;
  ucstring writeError() const override;
  void getStatus(ucstring *detail, short *percent) const override;

private:
  SMTPEmail &message_;
};
