// SMTPProtocol: the common command routine and the commands other than AUTH.
#include "mailplugin/transport/SMTPProtocol.h"

#include <algorithm>

#include "mailplugin/core/Debug.h"

namespace {

// Sends commands and turns their replies into error texts, empty on success. sendCommand does the
// transport part: it sends one line and blocks until receiveData ends the wait, but does not look
// at the reply code. The callers above it clear the old reply first, check the connection, and
// compare the code with those they accept. Commands without special handling share
// sendSimpleCommand, while the greetings and RCPT TO have routines of their own.
bool accepts(std::initializer_list<int32_t> codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

// An empty result means only that a reply arrived: a 550 also gives one, so callers must check
// lastStatusCode. They must also call clearLastResponse beforehand, as this routine does not. The
// explicit length 3 in the check makes the NUL part of the searched set; a plain literal would end
// before it.
std::string SMTPProtocol::sendCommand(const std::string &command, const std::string &description,
                                      bool censor) {
  // An argument that reached us uncleaned must not smuggle a second command onto the wire.
  if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return "The " + description + " command contains a line break or NUL character.";
  try {
    int32_t number = 0;
    if (!getWaitCount(&number))
      return "Couldn't prepare to send the " + description + " command.";
    if (!sendData(command, true, true, censor)) {
      std::string error = "Error sending the " + description + " command: " + gpErrorString();
      releaseWaitCount(number);
      return error;
    }
    // Blocks until receiveData calls exitWaitLoop, on the last line of the reply or on a line
    // without a code, or until the time runs out.
    enterWaitLoop(number);
    releaseWaitCount(number);
    if (timedOut()) {
      std::string error = "Timed out waiting for a response to the " + description + " command.";
      if (!gpErrorString().empty())
        error += " Error: " + gpErrorString();
      return error;
    }
    if (!gpErrorString().empty())
      return "There was an error waiting for a response to the " + description +
             " command: " + gpErrorString();
    return {};
  } catch (...) {
    return "Caught an unknown exception trying to send the " + description + " command.";
  }
}

// The status text is set even when the connection turns out to be down. The server's reply lines
// are added to the error only when a reply came with a code outside acceptedCodes; a transport
// error is returned as it is.
std::string SMTPProtocol::sendSimpleCommand(const char *statusText, const std::string &command,
                                            const std::string &description, const char *errorPrefix,
                                            std::initializer_list<int32_t> acceptedCodes) {
  clearLastResponse();
  mutableStatus() = ucstringFromUTF8CStr(statusText);
  if (connectionState() != gpStateConnected)
    return "Not connected.";
  std::string error = sendCommand(command, description, false);
  if (error.empty() && !accepts(acceptedCodes, lastStatusCode()))
    error = errorPrefix + responseLines();
  logFailure(error);
  return error;
}

// Shared by HELO and EHLO, which differ only in the name. The local IP is sent in square brackets,
// the SMTP form for an address in place of a host name, so without one nothing is sent.
std::string SMTPProtocol::sendGreeting(const char *name) {
  clearLastResponse();
  mutableStatus() = ucstringFromUTF8String(std::string("Sending ") + name + " Command...");
  if (connectionState() != gpStateConnected)
    return "Not connected.";
  std::string address;
  copyLocalIP(&address);
  if (address.empty()) {
    std::string error =
        std::string("Could not get Local Host or IP Address for the ") + name + " Command.";
    logFailure(error);
    return error;
  }
  std::string error = sendCommand(std::string(name) + " [" + address + "]", name, false);
  if (error.empty() && lastStatusCode() != 250)
    error = std::string("SMTP Server Error from ") + name + " command: " + responseLines();
  logFailure(error);
  return error;
}

std::string SMTPProtocol::sendHELOCommand() {
  return sendGreeting("HELO");
}

std::string SMTPProtocol::sendEHLOCommand() {
  std::string error = sendGreeting("EHLO");
  // Copied because the next command clears lastResponse, while automatic authentication still
  // needs the AUTH line. After STARTTLS the second EHLO replaces the list received before
  // encryption; a failed EHLO leaves the old list in place.
  if (error.empty())
    mutableEHLOResponse() = lastResponse();
  return error;
}

// Negotiation starts only after the server's 220. Any other reply returns early, with the
// connection still unencrypted.
std::string SMTPProtocol::sendSTARTTLSCommand() {
  std::string error = sendSimpleCommand("Sending STARTTLS Command...", "STARTTLS", "STARTTLS",
                                        "SMTP Server Error from STARTTLS command: ", {220});
  if (!error.empty())
    return error;
  try {
    // The server is checked against the host it was reached by.
    if (!gpNegotiateTLS(true))
      error = "There was an error negotiating TLS: " + gpErrorString();
  } catch (...) {
    error = "Caught an unknown exception trying to Negotiate TLS.";
  }
  logFailure(error);
  return error;
}

std::string SMTPProtocol::sendQUITCommand() {
  return sendSimpleCommand("Sending QUIT Command...", "QUIT", "QUIT",
                           "SMTP Server Error from QUIT command: ", {221});
}

std::string SMTPProtocol::sendRSETCommand() {
  return sendSimpleCommand("Sending RSET Command...", "RSET", "RSET",
                           "SMTP Server Error from RSET command: ", {250});
}

// The angle brackets are added here, so the address must come without them. An empty one gives
// "MAIL FROM:<>", the null sender of SMTP.
std::string SMTPProtocol::sendMAILFROMCommand(const std::string &address) {
  return sendSimpleCommand("Sending MAIL FROM Command...", "MAIL FROM:<" + address + ">",
                           "MAIL FROM", "SMTP Server Error from MAIL FROM command: ", {250});
}

// 252 means the server cannot verify the address but will take mail for it. It counts as success,
// yet leaves the caller's address untouched, as its text is no confirmed address.
std::string SMTPProtocol::sendVRFYCommand(std::string *address) {
  const std::string argument = address ? *address : std::string();
  std::string error = sendSimpleCommand("Sending VRFY Command...", "VRFY " + argument, "VRFY",
                                        "SMTP Server Error from VRFY command: ", {250, 251, 252});
  if (error.empty() && address && (lastStatusCode() == 250 || lastStatusCode() == 251))
    *address = lastResponse().empty() ? std::string() : lastResponse().front();
  return error;
}

// With stopAtFirstRefusal and replies 250, 550 for the first two of three addresses, the third is
// never sent, and the result is still empty because the first was accepted. The result does not
// tell which addresses were refused.
std::string SMTPProtocol::sendRCPTTOCommand(const stringlist &addresses, bool stopAtFirstRefusal) {
  clearLastResponse();
  mutableStatus() = ucstringFromUTF8CStr("Sending RCPT TO Command...");
  if (connectionState() != gpStateConnected)
    return "Not connected.";
  bool anyAccepted = false;
  std::string lastRefusal;
  for (const std::string &address : addresses) {
    // Cleared for each address, so that the code and any refusal text belong to this address
    // alone.
    clearLastResponse();
    std::string error = sendCommand("RCPT TO:<" + address + ">", "RCPT TO", false);
    if (!error.empty()) {
      logFailure(error);
      // A transport error ends the command at once, even if earlier addresses were accepted, since
      // the replies can no longer be relied on.
      return error;
    }
    if (lastStatusCode() == 250 || lastStatusCode() == 251) {
      anyAccepted = true;
      continue;
    }
    lastRefusal = "SMTP Server Error from RCPT TO command: " + responseLines();
    if (stopAtFirstRefusal)
      break;
  }
  std::string result;
  if (anyAccepted)
    return result;
  // lastRefusal is empty here only when the address list was empty. A single address gets the
  // server's refusal as it is; with several, the last refusal is quoted after a general sentence.
  if (lastRefusal.empty())
    result = "No Valid Recipient Email Addresses.";
  else if (addresses.size() == 1)
    result = lastRefusal;
  else
    result = "No Valid Recipient Email Addresses. Last " + lastRefusal;
  logFailure(result);
  return result;
}
