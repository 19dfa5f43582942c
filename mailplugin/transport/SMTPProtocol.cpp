// SMTPProtocol: construction, reading reply lines and their codes, and publishing the status.
#include "mailplugin/transport/SMTPProtocol.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"
#include "mailplugin/transport/StatusWindowCalls.h"

// Holds the session state of the SMTP client and turns received lines into a reply code and reply
// texts. receiveData is the link to the commands: it stores each line and ends the wait a command
// is blocked in once the reply is complete. The stored code and lines stay until
// clearLastResponse, so a command must clear them before sending. Status texts are compared with
// the last published ones, so the window is updated only on a change.
SMTPProtocol::SMTPProtocol() {
  clear();
}

SMTPProtocol::~SMTPProtocol() = default;

// The setters and accessors are virtual, but during construction the calls resolve to this class's
// own versions, so an override in a subclass takes no part in the first reset.
void SMTPProtocol::clear() {
  setAuthenticationType(smtpAuthenticationNone);
  mutableUsername().clear();
  mutablePassword().clear();
  mutableFromEmail().clear();
  setTLSType(smtpTLSNone);
  setUseIPInHelo(false);
  mutableStatus().clear();
  mutableStatusDetail().clear();
  setStatusPercentage(0);
  mutableLastStatus().clear();
  mutableLastStatusDetail().clear();
  setLastStatusPercentage(0);
  clearLastResponse();
  mutableEHLOResponse().clear();
  setUserCancelled(false);
}

// -1 matches none of the accepted codes, so a command that stored no reply cannot pass for a
// success.
void SMTPProtocol::clearLastResponse() {
  setLastStatusCode(-1);
  mutableLastResponse().clear();
}

// On failure the line is left as it was, since the erase comes after both checks. "250-SIZE"
// returns 250 and leaves "-SIZE", whose first character receiveData reads as the separator.
int32_t SMTPProtocol::extractStatusCode(std::string *line) {
  // A reply code has three characters: a shorter line carries none.
  if (!line || line->size() < 3)
    return -1;
  std::string code = line->substr(0, 3);
  if (!stringIsNumeric(code, true, true, false))
    return -1;
  line->erase(0, 3);
  return static_cast<int32_t>(stringToInteger(code, 10));
}

std::string SMTPProtocol::extractCleanEmailAddress(const std::string &text) {
  // Text without "<" comes back unchanged, so an empty sender stays empty and authenticatePlain
  // falls back on the user name.
  if (text.find('<') == std::string::npos)
    return text;
  // A quoted display name or a comment may hold "<...>" of its own: the address is the one a
  // message to the text would be sent to, never a text inside its name or comments.
  return ucstringToUTF8String(bareMailboxAddress(ucstringFromUTF8String(text, true)));
}

void SMTPProtocol::receiveData(const std::string &, const std::string &data, bool *,
                               bool *moreLines) {
  std::string line = data;
  int32_t code = extractStatusCode(&line);
  if (code < 0) {
    // sendCommand and openAndAwaitGreeting read this text after their wait and report it as the
    // failure.
    mutableGPErrorString() = "SMTP Server did not respond with a status code.";
    exitWaitLoop();
    return;
  }
  setLastStatusCode(code);
  // A bare "250" counts as a last line and stores an empty text. "250-SIZE" stores "SIZE" and
  // keeps the wait going; the code of the last line received is the one that remains.
  char separator = line.empty() ? ' ' : line.front();
  if (!line.empty())
    line.erase(0, 1);
  mutableLastResponse().push_back(line);
  if (separator == '-') {
    if (moreLines)
      *moreLines = true;
    return;
  }
  exitWaitLoop();
}

bool SMTPProtocol::updateStatus() {
  bool changed = false;
  if (status() != lastStatus()) {
    mutableLastStatus() = status();
    changed = true;
  }
  if (statusDetail() != lastStatusDetail()) {
    mutableLastStatusDetail() = statusDetail();
    changed = true;
  }
  if (statusPercentage() != lastStatusPercentage()) {
    setLastStatusPercentage(statusPercentage());
    changed = true;
  }
  // The new values are recorded even when the window is closed, so opening it later does not by
  // itself make the next call show them.
  if (!changed)
    return false;
  StatusWindowCalls &window = statusWindowCalls();
  if (window.isOpen())
    window.updateStatus(status(), statusDetail(), statusPercentage());
  return true;
}

std::string SMTPProtocol::responseLines() const {
  return stringlistJoinWithLineEnding(lastResponse(), lineEndingCR);
}

void SMTPProtocol::logFailure(const std::string &error) const {
  if (!error.empty() && debugMode())
    debugOutput(__FILE__, __LINE__, error);
}

void SMTPProtocol::deliverPendingEvents() {
  if (!socketRLSource())
    return;
  CFStringRef mode =
      CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
  // Zero seconds means one pass over sources that are ready, without blocking. Only sources
  // registered in this mode are served.
  CFRunLoopRunInMode(mode, 0, false);
  CFRelease(mode);
}
