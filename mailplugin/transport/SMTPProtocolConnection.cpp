// SMTPProtocol: connecting (greeting, EHLO or HELO, STARTTLS, AUTH) and disconnecting.
#include "mailplugin/transport/SMTPProtocol.h"

#include "mailplugin/core/Debug.h"

namespace {

// Opens and closes an SMTP session. connect resets the reply state, lets openAndAwaitGreeting open
// the socket and wait for the 220 greeting, then sends EHLO or HELO and, after a successful EHLO,
// STARTTLS and AUTH as configured. Each step runs only while the error text is empty, and one
// place at the end aborts the connection for any failure. disconnect sends QUIT only when
// connected.
constexpr int32_t kDefaultSMTPPort = 25;

void logLine(const std::string &line) {
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
}

} // namespace

std::string SMTPProtocol::openAndAwaitGreeting(const std::string &host, int32_t port,
                                               int32_t timeoutSeconds) {
  int32_t number = 0;
  if (!getWaitCount(&number))
    return "Couldn't prepare for inital connection.";
  // The outcome is read from gpErrorString, which is why connect clears it first. The wait count
  // taken above is given back before each return that follows.
  gpConnect(host, port, timeoutSeconds);
  if (!gpErrorString().empty()) {
    releaseWaitCount(number);
    return "There was an error connecting to the SMTP server: " + gpErrorString();
  }
  // The server is checked against the host it was reached by.
  if (tlsType() == smtpTLSBeforeConnect && !gpNegotiateTLS(true)) {
    releaseWaitCount(number);
    return "There was an error negotiating secure port TLS: " + gpErrorString();
  }
  // With TLS from the first byte, negotiation has to be finished by now, because the greeting
  // itself arrives encrypted.
  enterWaitLoop(number);
  releaseWaitCount(number);
  if (timedOut()) {
    std::string error = "Timed out waiting for SMTP server greeting.";
    if (!gpErrorString().empty())
      error += " Error: " + gpErrorString();
    return error;
  }
  if (!gpErrorString().empty())
    return "There was an error waiting for the SMTP server greeting: " + gpErrorString();
  // 220 is the ready code of SMTP. A server that turns the client away with 554, for example, ends
  // up here with its own text in the error.
  if (lastStatusCode() != 220)
    return "SMTP Server Error: " + responseLines();
  return {};
}

bool SMTPProtocol::connect(const std::string &host, int32_t port, int32_t timeoutSeconds) {
  mutableGPErrorString().clear();
  clearLastResponse();
  mutableEHLOResponse().clear();
  mutableStatus() = ucstringFromUTF8CStr("Connecting...");
  setStatusPercentage(0);
  setUserCancelled(false);
  setLineMode(true);
  disableSendBuffering();
  // With TLS from the first byte the client speaks first, with its handshake; otherwise the server
  // opens with the greeting.
  setServerTransmitsFirst(tlsType() != smtpTLSBeforeConnect);

  std::string error;
  try {
    error = openAndAwaitGreeting(host, port < 1 ? kDefaultSMTPPort : port, timeoutSeconds);
  } catch (...) {
    error = "Caught an unknown exception trying to connect to the SMTP server.";
  }

  if (error.empty()) {
    try {
      // The EHLO reply lists the server's extensions, needed only for AUTH and STARTTLS. Without
      // either, plain HELO is enough.
      bool extended =
          authenticationType() != smtpAuthenticationNone || tlsType() == smtpTLSAfterConnect;
      std::string ehloError;
      if (extended) {
        ehloError = sendEHLOCommand();
        if (!ehloError.empty())
          logLine("EHLO Command failed, will try HELO; Error: " + ehloError);
      }
      if (extended && ehloError.empty()) {
        if (tlsType() == smtpTLSAfterConnect) {
          // STARTTLS comes before AUTH, and its failure stops AUTH from running. EHLO is repeated
          // because the session starts afresh under TLS and the server may now offer other
          // mechanisms.
          error = sendSTARTTLSCommand();
          if (error.empty())
            error = sendEHLOCommand();
        }
        if (error.empty() && authenticationType() != smtpAuthenticationNone)
          error = sendAUTHCommand();
      } else {
        std::string heloError = sendHELOCommand();
        if (!heloError.empty())
          error = ehloError.empty()
                      ? heloError
                      : ehloError +
                            "; Additionally the HELO command returned the following error: " +
                            heloError;
      }
    } catch (...) {
      error = "Caught an unknown exception trying to connect to the SMTP server.";
    }
  }

  if (!error.empty()) {
    logLine(error);
    logLine("Aborting connection");
    gpAbortConnection();
    // Set after the abort, so that the caller finds this reason whatever the abort leaves in
    // gpErrorString.
    mutableGPErrorString() = error;
  }
  mutableStatus() = ucstringFromUTF8CStr("Idle.");
  return error.empty();
}

void SMTPProtocol::disconnect() {
  // Error text left from an earlier failure could otherwise make sendCommand report QUIT as
  // failed.
  mutableGPErrorString().clear();
  mutableStatus() = ucstringFromUTF8CStr("Disconnecting...");
  std::string error;
  if (connectionState() == gpStateConnected)
    error = sendQUITCommand();
  // When there was no connection, no QUIT was sent and the error is empty, so the ordinary close
  // runs. A failed QUIT aborts instead.
  if (!error.empty()) {
    logLine("There was an error disconnecting from the mail server: " + error);
    logLine("Aborting connection");
    gpAbortConnection();
  } else {
    gpDisconnect();
  }
  mutableStatus() = ucstringFromUTF8CStr("Idle.");
  setStatusPercentage(0);
  // Publishes the idle state now; connect only sets the status and leaves publishing to others.
  updateStatus();
}
