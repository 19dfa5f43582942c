// SMTPProtocol: the plug-in's own SMTP client, one command and its reply at a time over the
// generic line-oriented client, with STARTTLS and SASL authentication; it never sends a message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "mailplugin/text/ucstring.h"
#include "mailplugin/transport/GenericProtocol.h"
#include "mailplugin/transport/SMTPTransportTypes.h"

class SMTPProtocol : public GenericProtocol {
public:
  SMTPProtocol();
  ~SMTPProtocol() override;

  // One received reply line: its code and text go to lastResponse; the wait ends with the last
  // line of the reply, or at once when the line carries no status code.
  void receiveData(const std::string &peerAddress, const std::string &data, bool *log,
                   bool *moreLines) override;
  // Shows status, detail and percentage in the plug-in's status window when one of them changed
  // and the window is open.
  bool updateStatus() override;

  virtual void setAuthenticationType(SMTPAuthenticationType type) { authenticationType_ = type; }
  virtual SMTPAuthenticationType authenticationType() const { return authenticationType_; }
  virtual std::string &mutableUsername() { return username_; }
  virtual const std::string &username() const { return username_; }
  virtual std::string &mutablePassword() { return password_; }
  virtual const std::string &password() const { return password_; }
  virtual std::string &mutableFromEmail() { return fromEmail_; }
  virtual const std::string &fromEmail() const { return fromEmail_; }
  virtual void setTLSType(SMTPTLSType type) { tlsType_ = type; }
  virtual SMTPTLSType tlsType() const { return tlsType_; }
  virtual void setUseIPInHelo(bool use) { useIPInHelo_ = use; }
  virtual bool useIPInHelo() const { return useIPInHelo_; }
  virtual ucstring &mutableStatus() { return status_; }
  virtual const ucstring &status() const { return status_; }
  virtual ucstring &mutableStatusDetail() { return statusDetail_; }
  virtual const ucstring &statusDetail() const { return statusDetail_; }
  virtual void setStatusPercentage(int8_t percentage) { statusPercentage_ = percentage; }
  virtual int8_t statusPercentage() const { return statusPercentage_; }
  virtual ucstring &mutableLastStatus() { return lastStatus_; }
  virtual const ucstring &lastStatus() const { return lastStatus_; }
  virtual ucstring &mutableLastStatusDetail() { return lastStatusDetail_; }
  virtual const ucstring &lastStatusDetail() const { return lastStatusDetail_; }
  virtual void setLastStatusPercentage(int8_t percentage) { lastStatusPercentage_ = percentage; }
  virtual int8_t lastStatusPercentage() const { return lastStatusPercentage_; }
  virtual void setLastStatusCode(int32_t code) { lastStatusCode_ = code; }
  virtual int32_t lastStatusCode() const { return lastStatusCode_; }
  virtual stringlist &mutableLastResponse() { return lastResponse_; }
  virtual const stringlist &lastResponse() const { return lastResponse_; }
  virtual stringlist &mutableEHLOResponse() { return ehloResponse_; }
  virtual const stringlist &ehloResponse() const { return ehloResponse_; }
  virtual void setUserCancelled(bool cancelled) { userCancelled_ = cancelled; }
  virtual bool userCancelled() const { return userCancelled_; }

  // Every member back to its first value; the connection is left alone.
  void clear();

  // Connects, waits for the greeting and introduces itself (EHLO or HELO), then STARTTLS and AUTH
  // as configured. False with the reason in gpErrorString and the socket closed.
  bool connect(const std::string &host, int32_t port, int32_t timeoutSeconds);
  // QUIT and close; closed even when QUIT fails.
  void disconnect();

  // Each answers an error text, empty on success; the reply is in lastStatusCode and
  // lastResponse.
  std::string sendCommand(const std::string &command, const std::string &description, bool censor);
  std::string sendHELOCommand();
  std::string sendEHLOCommand();
  std::string sendSTARTTLSCommand();
  std::string sendQUITCommand();
  std::string sendRSETCommand();
  std::string sendAUTHCommand();
  std::string sendMAILFROMCommand(const std::string &address);
  // With stopAtFirstRefusal false every address is tried; either way any accepted address makes
  // the command a success.
  std::string sendRCPTTOCommand(const stringlist &addresses, bool stopAtFirstRefusal);
  // On codes 250 and 251 the address becomes the server's first reply line.
  std::string sendVRFYCommand(std::string *address);

  // Whether the mail server of the address's domain (its best MX host, else the domain itself)
  // accepts the address: VRFY first, then MAIL FROM and RCPT TO on a second connection, never
  // DATA; AUTH and TLS are off for connections this call opens. On true the address holds the
  // cleaned address, or the server's reply when VRFY confirmed it; on false gpErrorString says
  // why. A port below 1 means 25.
  bool verifyEmailAddress(std::string *address, std::string fromEmail, int32_t timeoutSeconds,
                          int32_t port);
  // The exchange with the lowest preference below 500 among MX answers written
  // "exchange;preference" (the first among equals), or empty when none qualifies.
  static std::string bestMailExchanger(const stringlist &answers);

  // The code of the three characters the line begins with (removed from it), or -1 when they do
  // not make one.
  static int32_t extractStatusCode(std::string *line);
  void clearLastResponse();
  // The address between the first "<" and the next ">", or the text itself without a "<".
  static std::string extractCleanEmailAddress(const std::string &text);

private:
  // The text of lastResponse with CR between its lines.
  std::string responseLines() const;
  // A command that takes no argument, run through the common steps.
  std::string sendSimpleCommand(const char *statusText, const std::string &command,
                                const std::string &description, const char *errorPrefix,
                                std::initializer_list<int32_t> acceptedCodes);
  std::string openAndAwaitGreeting(const std::string &host, int32_t port, int32_t timeoutSeconds);
  std::string sendGreeting(const char *name);
  std::string tryAuthentication(SMTPAuthenticationType type);
  std::string authenticateLogin();
  std::string authenticateCRAMMD5();
  std::string authenticatePlain();
  // One step of an authentication exchange: sent, then judged by its reply code.
  std::string sendAuthenticationStep(const std::string &line, const std::string &description,
                                     bool censor, std::initializer_list<int32_t> acceptedCodes);
  // Lets socket events that are already due (a peer's close) be delivered between commands.
  void deliverPendingEvents();
  void logFailure(const std::string &error) const;

  SMTPAuthenticationType authenticationType_ = smtpAuthenticationNone;
  std::string username_;
  std::string password_;
  std::string fromEmail_;
  SMTPTLSType tlsType_ = smtpTLSNone;
  bool useIPInHelo_ = false;
  ucstring status_;
  ucstring statusDetail_;
  int8_t statusPercentage_ = 0;
  ucstring lastStatus_;
  ucstring lastStatusDetail_;
  int8_t lastStatusPercentage_ = 0;
  int32_t lastStatusCode_ = -1;
  stringlist lastResponse_;
  stringlist ehloResponse_;
  bool userCancelled_ = false;
};
