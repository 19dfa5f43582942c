// The session message's MIME writer as a transfer's source of lines.
#include "mailplugin/transport/MessageLineSource.h"

#include "mailplugin/mail/SMTPEmail.h"

std::string SMTPEmailLineSource::getLine(bool *addCRLF) {
  return message_.getLine(addCRLF);
}

bool SMTPEmailLineSource::atEnd() const {
  return message_.getLineState() == getLineEnd;
}

ucstring SMTPEmailLineSource::writeError() const {
  return message_.getLineError();
}

void SMTPEmailLineSource::getStatus(ucstring *detail, short *percent) const {
  message_.getStatus(detail, percent);
}
