// SMTPProtocol: SASL authentication with PLAIN, LOGIN or CRAM-MD5, or each of them in turn.
#include "mailplugin/transport/SMTPProtocol.h"

#include <algorithm>
#include <deque>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/transport/HMACMD5.h"

namespace {

// Runs SASL authentication over an open SMTP connection. sendAUTHCommand builds a queue of
// mechanisms, either the configured one or those picked from the saved EHLO reply, and hands them
// one by one to tryAuthentication, which selects the exchange to run. Each exchange sends its
// lines through sendAuthenticationStep, which judges the reply by its code. Errors travel back as
// text, with an empty string meaning success. In automatic mode the EHLO reply must already be
// stored, because the selection reads it.
void logLine(const std::string &line) {
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
}

// Names for the log only. Other types give an empty string, but tryAuthentication calls this after
// its switch has let just these three through.
const char *mechanismName(SMTPAuthenticationType type) {
  switch (type) {
  case smtpAuthenticationPlain:
    return "Plain";
  case smtpAuthenticationLogin:
    return "Login";
  case smtpAuthenticationCRAMMD5:
    return "CRAM-MD5";
  default:
    return "";
  }
}

// The mechanisms Auto tries, in its order, limited to those the server's AUTH line names.
std::deque<SMTPAuthenticationType> automaticMechanisms(const stringlist &ehloResponse) {
  // The order matters: CRAM-MD5 sends a digest, while LOGIN and PLAIN send the password itself in
  // Base64, so those two come after it.
  static const std::pair<SMTPAuthenticationType, const char *> known[] = {
      {smtpAuthenticationCRAMMD5, "CRAM-MD5"},
      {smtpAuthenticationLogin, "LOGIN"},
      {smtpAuthenticationPlain, "PLAIN"},
  };
  // Upper case is needed because find is case-sensitive and the names above are in capitals. With
  // "login plain" the queue becomes Login, Plain; with no AUTH value at all, all three are queued.
  std::string offered = stringUpperCase(stringlistValueForName(ehloResponse, "AUTH", ' ', false));
  std::deque<SMTPAuthenticationType> mechanisms;
  for (const auto &[type, name] : known)
    if (offered.empty() || offered.find(name) != std::string::npos)
      mechanisms.push_back(type);
  return mechanisms;
}

const char kNoKnownMechanismWorked[] =
    "Could not Authenticate with any of the known Authentication Types; Accumulated Errors:\r";

} // namespace

// Outside automatic mode the queue holds one entry and the loop ends in its first pass, with that
// mechanism's own error or success. In automatic mode it goes on until one works, the queue runs
// out or the connection is gone.
std::string SMTPProtocol::sendAUTHCommand() {
  clearLastResponse();
  mutableStatus() = ucstringFromUTF8CStr("Authenticating...");
  const bool automatic = authenticationType() == smtpAuthenticationAuto;
  std::deque<SMTPAuthenticationType> mechanisms;
  if (automatic)
    mechanisms = automaticMechanisms(ehloResponse());
  else
    mechanisms.push_back(authenticationType());

  std::string accumulated;
  std::string result;
  while (true) {
    // Checked on every pass, since a server may close after a refused attempt. The errors gathered
    // so far are then kept in the message instead of being replaced by a bare "Not connected."
    if (connectionState() != gpStateConnected) {
      if (!automatic) {
        result = "Not connected.";
      } else {
        result = "Not connected; the server may have closed the connection due to failed "
                 "authentication attempts.";
        if (!accumulated.empty())
          result += " Accumulated Errors:\r" + accumulated;
      }
      break;
    }
    // A server whose AUTH line names none of ours leaves nothing to try.
    if (mechanisms.empty()) {
      result = kNoKnownMechanismWorked + accumulated;
      break;
    }
    SMTPAuthenticationType mechanism = mechanisms.front();
    mechanisms.pop_front();
    std::string error = tryAuthentication(mechanism);
    if (error.empty()) {
      result.clear();
      break;
    }
    if (!automatic) {
      result = error;
      break;
    }
    // CR goes only between errors: two refusals give the fixed introduction, the first error, CR,
    // then the second error.
    if (!accumulated.empty())
      accumulated += '\r';
    accumulated += error;
    // Tested before pending events are delivered, so a close that follows the last refusal does
    // not change the message.
    if (mechanisms.empty()) {
      result = kNoKnownMechanismWorked + accumulated;
      break;
    }
    // A server that closes after a refusal has its close seen before the next attempt.
    deliverPendingEvents();
  }
  logLine(result);
  return result;
}

// None returns an empty string, which counts as success, without sending anything. DIGEST-MD5,
// NTLM and unlisted values are turned down here before any command goes out; Default, for example,
// ends in "not supported: 7."
std::string SMTPProtocol::tryAuthentication(SMTPAuthenticationType type) {
  std::string error;
  switch (type) {
  case smtpAuthenticationNone:
    return error;
  case smtpAuthenticationDigestMD5:
    return "Authentication Type not supported: DIGEST-MD5.";
  case smtpAuthenticationNTLM:
    return "Authentication Type not supported: NTLM.";
  case smtpAuthenticationPlain:
  case smtpAuthenticationLogin:
  case smtpAuthenticationCRAMMD5:
    break;
  default:
    return "Authentication Type not supported: " + std::to_string(type) + ".";
  }
  logLine(std::string("Trying AuthType ") + mechanismName(type));
  if (type == smtpAuthenticationPlain)
    error = authenticatePlain();
  else if (type == smtpAuthenticationLogin)
    error = authenticateLogin();
  else
    error = authenticateCRAMMD5();
  if (error.empty())
    logLine(std::string("AuthType ") + mechanismName(type) + " worked");
  return error;
}

// The description, not the line, goes into error texts, so encoded credentials stay out of them.
// Callers pass censor as true for lines that carry credentials.
std::string SMTPProtocol::sendAuthenticationStep(const std::string &line,
                                                 const std::string &description, bool censor,
                                                 std::initializer_list<int32_t> acceptedCodes) {
  // receiveData appends to the stored reply, so the previous step's lines and code must go first.
  clearLastResponse();
  std::string error = sendCommand(line, description, censor);
  if (!error.empty())
    return error;
  if (std::find(acceptedCodes.begin(), acceptedCodes.end(), lastStatusCode()) ==
      acceptedCodes.end())
    return "SMTP Server Error from " + description + " command: " + responseLines();
  return {};
}

// Code 334 asks for the next item and 235 accepts the login. Each step runs only when the one
// before it succeeded, so a refused user name means the password is never sent.
std::string SMTPProtocol::authenticateLogin() {
  std::string error = sendAuthenticationStep("AUTH LOGIN", "AUTH LOGIN", false, {334});
  if (error.empty())
    error =
        sendAuthenticationStep(base64EncodeString(username()), "AUTH LOGIN Username", true, {334});
  if (error.empty())
    error =
        sendAuthenticationStep(base64EncodeString(password()), "AUTH LOGIN Password", true, {235});
  return error;
}

std::string SMTPProtocol::authenticateCRAMMD5() {
  std::string error = sendAuthenticationStep("AUTH CRAM-MD5", "AUTH CRAM-MD5", false, {334});
  if (!error.empty())
    return error;
  // Copied now because the next step clears lastResponse. A bare "334" reply stores one empty
  // line, so the check below covers that as well as an empty list.
  std::string challenge = lastResponse().empty() ? std::string() : lastResponse().front();
  if (challenge.empty())
    return "SMTP Server Error from AUTH CRAM-MD5 command: Server did not send an MD5 Challenge.";
  // The password is the HMAC key and the decoded challenge is the message. The answer is the user
  // name, a space and the digest, encoded together.
  std::string digest = hmacMD5Hex(password(), base64DecodeString(challenge));
  return sendAuthenticationStep(base64EncodeString(username() + " " + digest), "AUTH CRAM-MD5 Hash",
                                true, {235});
}

std::string SMTPProtocol::authenticatePlain() {
  std::string identity = extractCleanEmailAddress(fromEmail());
  if (identity.empty())
    identity = username();
  // The order is authorization identity, user name, password. The separators are char values
  // because a "\0" literal would append nothing: with no sender address, user "u" and password "p"
  // give five bytes, u NUL u NUL p.
  std::string message = identity + '\0' + username() + '\0' + password();
  // 503: the session is already authenticated.
  return sendAuthenticationStep("AUTH PLAIN " + base64EncodeString(message), "AUTH PLAIN", true,
                                {235, 503});
}
