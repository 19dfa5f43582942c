// Address verification: the domain's mail server asked with VRFY, then with the start of a mail
// transaction that is never completed.
#include <cstdlib>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PlaceholderAddresses.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/DNSQuery.h"
#include "mailplugin/transport/SMTPProtocol.h"

namespace {

// An MX preference of this or above never chooses a host.
constexpr int32_t kWorstMailExchangerPreference = 500;

void logLine(const std::string &line) {
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
}

// The preference of an answer, or -1 when its text after the ";" is no decimal number.
int64_t preferenceOf(const std::string &text) {
  if (text.empty())
    return -1;
  for (const char character : text) {
    if (character < '0' || character > '9')
      return -1;
  }
  // More than nine digits count as 500, the value that is never chosen, which also keeps the
  // conversion from overflowing. "10" gives 10.
  return text.size() > 9 ? kWorstMailExchangerPreference : std::strtoll(text.c_str(), nullptr, 10);
}

// The mail host of the address's domain, or an error text.
std::string findMailHost(const std::string &address, int32_t timeoutSeconds, std::string *host) {
  logLine("Not connected to a mail server, doing MX lookup.");
  const size_t at = address.find('@');
  if (at == std::string::npos)
    return "Email Address did not have an @ symbol.";
  const std::string domain = stringTrim(address.substr(at + 1));
  if (domain.empty())
    return "Email Address did not have a domain part.";
  {
    DNSQuery query;
    // A failed lookup is no error here: the domain itself is then tried as the mail host.
    if (query.query(domain, dnsQueryTypeMX, timeoutSeconds)) {
      *host = SMTPProtocol::bestMailExchanger(query.results());
    } else {
      *host = domain;
      logLine("MX Lookup failed: " + query.errorString());
      logLine("-- Will try connecting directly to the given domain: " + domain);
    }
  }
  // Reached with an empty host only when the lookup succeeded but none of its answers was usable.
  if (host->empty())
    return "Could not lookup MX Record for email address domain.";
  return std::string();
}

} // namespace

// Picks the host with the lowest preference from answers of the form "host;preference". From
// "b;20", "a;10" and "c;10" it returns "a", because an equal preference does not replace an
// earlier one. Malformed answers are passed over, and the result is empty when none qualifies.
std::string SMTPProtocol::bestMailExchanger(const stringlist &answers) {
  std::string host;
  int64_t best = kWorstMailExchangerPreference;
  for (const std::string &answer : answers) {
    const size_t separator = answer.find(';');
    if (stringTrim(answer).empty() || separator == std::string::npos)
      continue;
    const std::string exchange = stringTrim(answer.substr(0, separator));
    const int64_t preference = preferenceOf(stringTrim(answer.substr(separator + 1)));
    if (exchange.empty() || preference < 0 || preference >= best)
      continue;
    host = exchange;
    best = preference;
  }
  return host;
}

// Works on the open session if there is one, otherwise connects to the domain's mail host for the
// check alone. Each step runs only while the error text is empty, so the first failure leads
// straight to the clean-up at the end. The address is reduced to its bare form in place, even when
// the check then fails.
bool SMTPProtocol::verifyEmailAddress(std::string *address, std::string fromEmail,
                                      int32_t timeoutSeconds, int32_t port) {
  mutableGPErrorString().clear();
  mutableStatus() = ucstringFromUTF8CStr("Verifying email address...");
  const SMTPAuthenticationType savedAuthentication = authenticationType();
  const SMTPTLSType savedTLS = tlsType();
  bool openedHere = false;
  std::string host;

  std::string error;
  *address = stringTrim(extractCleanEmailAddress(*address));
  if (address->empty())
    error = "You must specify an email address to verify.";
  if (error.empty() && connectionState() != gpStateConnected) {
    error = findMailHost(*address, timeoutSeconds, &host);
    if (error.empty()) {
      logLine("Trying to connect to: " + host);
      // The check never logs in and never starts TLS, whatever the client is set to.
      setAuthenticationType(smtpAuthenticationNone);
      setTLSType(smtpTLSNone);
      // Set before connecting, so that a failed attempt also reaches the code that disconnects and
      // restores the saved settings.
      openedHere = true;
      if (!connect(host, port, timeoutSeconds))
        error = gpErrorString();
    }
  }

  bool verified = false;
  if (error.empty()) {
    logLine("Initiating Verify Sequence");
    logLine("Sending Reset.");
    // Drops a mail transaction that an already open session may have begun.
    error = sendRSETCommand();
  }
  if (error.empty()) {
    logLine("Sending Verify.");
    // The command works on a copy, so the caller's address changes only after a definite
    // confirmation.
    std::string confirmed = *address;
    const std::string verifyError = sendVRFYCommand(&confirmed);
    // A refusal goes to its own variable and not to the error text, since servers often disable
    // VRFY; the second method then decides.
    if (!verifyError.empty()) {
      logLine("The mail server returned an error from the Verify command: " + verifyError +
              "; moving on to another method.");
    } else if (lastStatusCode() == 252) {
      logLine("The mail server returned a 'maybe' from the Verify command; moving on to another "
              "method.");
    } else {
      logLine("The mail server didn't return an error from the Verify command, so the email "
              "address must be valid.");
      *address = confirmed;
      verified = true;
    }
  }

  if (error.empty() && !verified) {
    logLine("Attempting fake email send");
    // Only a connection made here is renewed. For a session that was already open no host was
    // looked up, and closing it would take it from its user.
    if (openedHere) {
      logLine("Disconnecting");
      disconnect();
      logLine("Trying second connection to: " + host);
      if (!connect(host, port, timeoutSeconds))
        error = gpErrorString();
    }
    if (error.empty()) {
      logLine("Sending Reset.");
      error = sendRSETCommand();
    }
    std::string sender;
    if (error.empty()) {
      sender = stringTrim(extractCleanEmailAddress(fromEmail));
      // Without a usable From address, the sender becomes postmaster at the local host name, or at
      // the local IP address if there is no name.
      if (sender.empty()) {
        std::string local;
        copyLocalHost(&local);
        if (local.empty())
          copyLocalIP(&local);
        if (local.empty())
          error = "Could not get local Host Name or IP Address.";
        else
          sender = "postmaster@" + local;
      }
    }
    if (error.empty() && isPlaceholderSenderAddress(sender))
      error = "You must specify a From Email Address when Verifying Email Addresses.";
    if (error.empty()) {
      logLine("Sending From Address.");
      error = sendMAILFROMCommand(sender);
    }
    if (error.empty()) {
      logLine("Sending Recipient Addresses.");
      // The server's answer to the recipient is the actual test. No message data follows, so
      // nothing is delivered.
      error = sendRCPTTOCommand({*address}, true);
    }
    if (error.empty())
      logLine("The mail server didn't return an error, so the email address is verified using "
              "the 'fake email' method.");
  }

  // The settings go back only after the disconnect, and only if they were changed here; a session
  // that was open before stays open.
  if (openedHere) {
    logLine("Disconnecting.");
    disconnect();
    setAuthenticationType(savedAuthentication);
    setTLSType(savedTLS);
  }
  if (!error.empty()) {
    logLine(error);
    // Stored after the disconnect, so the first failure of the check is what the caller reads.
    mutableGPErrorString() = error;
  }
  mutableStatus() = ucstringFromUTF8CStr("Idle.");
  updateStatus();
  return error.empty();
}
