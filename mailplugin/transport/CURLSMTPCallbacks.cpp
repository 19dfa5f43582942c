// The libcurl callbacks of an SMTP transfer and the censoring of the transcript.
#include "mailplugin/transport/CURLSMTPCallbacks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <openssl/ssl.h>

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/StatusWindowCalls.h"

const char *const kSendingEmailDataStatus = "Sending Email Data...";
const char *const kIdleStatus = "Idle.";
const char *const kSentEmailContentLine = "< Sent Email Content";

namespace {

// The window is serviced on every tenth line, not on every one.
constexpr int32_t kLinesBetweenStatusUpdates = 10;
constexpr const char *kCensored = "[CENSORED]";

bool startsWithNoCase(const std::string &text, const char *upperCasePrefix) {
  const size_t length = std::strlen(upperCasePrefix);
  if (text.size() < length)
    return false;
  for (size_t index = 0; index < length; ++index) {
    const char character = text[index];
    const char upper = character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
    if (upper != upperCasePrefix[index])
      return false;
  }
  return true;
}

// Services the status window; false when the user cancelled.
bool serviceStatusWindow(const CURLUpload &upload) {
  StatusWindowCalls &window = statusWindowCalls();
  if (!window.isOpen())
    return true;
  if (window.cancelled())
    return false;
  ucstring detail;
  short percent = 0;
  upload.source->getStatus(&detail, &percent);
  window.updateStatus(ucstringFromUTF8CStr(kSendingEmailDataStatus), detail,
                      static_cast<signed char>(std::clamp<short>(percent, -1, 100)));
  window.runModal();
  return true;
}

size_t handOutPending(CURLUpload &upload, char *buffer, size_t room) {
  const size_t length = std::min(room, upload.pending.size() - upload.pendingOffset);
  std::memcpy(buffer, upload.pending.data() + upload.pendingOffset, length);
  upload.pendingOffset += length;
  if (upload.pendingOffset >= upload.pending.size()) {
    upload.pending.clear();
    upload.pendingOffset = 0;
  }
  return length;
}

// Moves the writer's next line into `pending`; false once the message has ended, with `ended`
// set and, when the writer failed, its error kept.
bool takeNextLine(CURLUpload &upload) {
  if (upload.ended)
    return false;
  // An empty line without its own line end gives nothing to send; take the next one, since
  // handing over 0 bytes would end the message.
  for (;;) {
    const bool endMarkerDue = upload.source->atEnd();
    bool addCRLF = true;
    std::string line = upload.source->getLine(&addCRLF);
    const ucstring writeError = upload.source->writeError();
    // A content line "." is the message's own; only the writer's end marker ends the upload.
    if (line == "." && (endMarkerDue || !writeError.empty())) {
      upload.ended = true;
      if (!writeError.empty())
        upload.writeError = writeError;
      else
        upload.session->transcript.push_back(ucstringFromUTF8CStr(kSentEmailContentLine));
      return false;
    }
    if (addCRLF)
      line.append("\r\n");
    if (line.empty())
      continue;
    upload.pending = std::move(line);
    upload.pendingOffset = 0;
    return true;
  }
}

} // namespace

size_t curlSendData(char *buffer, size_t size, size_t count, void *userData) {
  if (size == 0 || count == 0 || userData == nullptr ||
      count > std::numeric_limits<size_t>::max() / size)
    return 0;
  CURLUpload &upload = *static_cast<CURLUpload *>(userData);
  PluginSessionState &session = *upload.session;
  const size_t room = size * count;

  // libcurl sends what one call hands over, so the buffer is filled with as many lines as fit:
  // one line per call would cost a send and two polls per line of a large attachment.
  size_t filled = 0;
  while (filled < room) {
    if (upload.pending.empty()) {
      if (++session.sendDataCount >= kLinesBetweenStatusUpdates) {
        if (!serviceStatusWindow(upload))
          return CURL_READFUNC_ABORT;
        session.sendDataCount = 0;
      }
      if (!takeNextLine(upload))
        break;
    }
    filled += handOutPending(upload, buffer + filled, room - filled);
  }
  if (filled == 0 && upload.ended)
    return upload.writeError.empty() ? 0 : CURL_READFUNC_ABORT;
  return filled;
}

size_t curlReceiveHeaderData(char *data, size_t size, size_t count, void *userData) {
  if (count != 0 && size > std::numeric_limits<size_t>::max() / count)
    return 0;
  const size_t length = size * count;
  if (userData != nullptr && data != nullptr)
    static_cast<PluginSessionState *>(userData)->serverResponse.push_back(
        stringTrimRight(std::string(data, length)));
  return length;
}

std::string censoredCommandLine(const std::string &line, bool answersChallenge) {
  if (answersChallenge)
    return kCensored;
  if (!startsWithNoCase(line, "AUTH "))
    return line;
  // "AUTH <mechanism>" stays; whatever follows the mechanism is an initial response.
  const size_t mechanism = line.find_first_not_of(' ', 5);
  if (mechanism == std::string::npos)
    return line;
  const size_t afterMechanism = line.find(' ', mechanism);
  if (afterMechanism == std::string::npos ||
      line.find_first_not_of(' ', afterMechanism) == std::string::npos)
    return line;
  return line.substr(0, afterMechanism) + " " + kCensored;
}

int curlDebugOutput(CURL *, curl_infotype kind, char *data, size_t length, void *userData) {
  const char *prefix = nullptr;
  switch (kind) {
  case CURLINFO_TEXT:
    prefix = "Info: ";
    break;
  case CURLINFO_HEADER_IN:
    prefix = "> ";
    break;
  case CURLINFO_HEADER_OUT:
    prefix = "< ";
    break;
  default:
    return 0;
  }
  auto *session = static_cast<PluginSessionState *>(userData);
  std::string text = stringTrimRight(std::string(data != nullptr ? data : "", length));
  if (kind == CURLINFO_HEADER_OUT && session != nullptr) {
    // A greeting starts the connection's login anew; after STARTTLS it is greeted again.
    if (startsWithNoCase(text, "EHLO") || startsWithNoCase(text, "HELO"))
      session->authenticationSent = false;
    else if (startsWithNoCase(text, "AUTH "))
      session->authenticationSent = true;
  }
  if (kind == CURLINFO_HEADER_OUT) {
    // The header callback has already recorded the reply this command answers.
    const bool answersChallenge = session != nullptr && !session->serverResponse.empty() &&
                                  session->serverResponse.back().starts_with("334");
    text = censoredCommandLine(text, answersChallenge);
  }
  const std::string line = prefix + text;
  if (debugMode() != debugModeOff)
    debugOutput("CURLSMTPCallbacks", __LINE__, line);
  if (session != nullptr)
    session->transcript.push_back(ucstringFromUTF8String(line));
  return 0;
}

int curlCheckLoginBeforeRequest(void *userData, char *, char *, int, int) {
  const auto *session = static_cast<const PluginSessionState *>(userData);
  if (session != nullptr && session->authenticationRequired && !session->authenticationSent)
    return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

namespace {

// libssl's one function this file calls, found in the libssl that libcurl itself loaded: the
// plug-in does not link OpenSSL, so that a call that sends nothing never maps it.
struct VerifyPathFunctions {
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, SSL_CTX_set_default_verify_paths);
  }
};

} // namespace

CURLcode curlTrustSystemAuthorities(CURL *, void *sslContext, void *) {
  static cfinternal::LibraryFunctions<VerifyPathFunctions> functions(
      {TBX_SONAME_LIBSSL}, "trusting the system's certificate authorities");
  const VerifyPathFunctions *ssl = functions.get();
  // Without them the transfer trusts the certificate-authority file alone.
  if (sslContext != nullptr && ssl != nullptr)
    ssl->SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX *>(sslContext));
  return CURLE_OK;
}
