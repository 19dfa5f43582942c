// The session's message sent through libcurl to a real SMTP server (aiosmtpd) on 127.0.0.1, plain,
// with STARTTLS and with TLS from the first byte, under each login; what arrives is read back with
// Python's email package, and the transcript is searched for every form of the secrets.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "LoopbackPeer.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using transport_test::LoopbackPeer;

// A message prepared by the fixture is sent to a freshly started mail server for each case, with
// certificates generated for that test. The send helper opens a session, probes the connection,
// sends and closes, then joins the first error text with the server's record as printed by a
// Python script. The tests compare that combined text, so one string shows the result, the login
// used, the envelope and the parsed message.
ucstringlist lines(std::initializer_list<const char *> items) {
  ucstringlist out;
  for (const char *item : items)
    out.push_back(ucstringFromUTF8CStr(item));
  return out;
}

std::string utf8(const ucstring &value) {
  return ucstringToUTF8String(value);
}

// The e-mail tests' server, run as a program.
constexpr const char *kMailServer = "support/mail_server.py";

// Reads the server's record (JSON on standard input) and prints what arrived, one fact a line.
constexpr const char *kReadRecord = R"(
import email, email.policy, json, sys
record = json.load(sys.stdin)
auth = [argument.split()[0] for verb, argument in record["commands"] if verb == "AUTH"]
ehlo = [argument for verb, argument in record["commands"] if verb == "EHLO"]
print("auth", ",".join(auth) or "none")
print("ehlo", ",".join(ehlo))
for message in record["messages"]:
    print("envelope", message["mail_from"], ",".join(message["rcpt_tos"]))
    parsed = email.message_from_string(message["content"], policy=email.policy.default)
    for header in ("Subject", "From", "To", "Cc", "Bcc"):
        print(header, parsed[header])
    print("text", parsed.get_body(("plain",)).get_content().replace("\r\n", "\n").split("\n"))
    print("html", "<b>bold</b>" in parsed.get_body(("html",)).get_content())
)";

class CURLSMTPRealServerTest : public ::testing::Test {
protected:
  // Runs before each test. A fatal failure here makes GoogleTest skip the test body, so no case
  // runs without certificates.
  void SetUp() override {
    certificates_ = scratch_.root() / "certificates";
    std::filesystem::create_directories(certificates_);
    const tbx_test::PeerResult made = tbx_test::runPeer(
        {"/usr/bin/python3", std::string(TBX_SOURCE_DIR) + "/tests/support/certificates.py",
         certificates_.string()});
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    message_.setFrom("Sender Name <sender@example.org>"_uc);
    message_.setRecipients(recipientTo, lines({"To Person <to@example.org>"}));
    message_.setRecipients(recipientCC, lines({"cc@example.org"}));
    // This recipient should appear in the envelope but not in the headers.
    message_.setRecipients(recipientBCC, lines({"hidden@example.org"}));
    message_.setSubject("Real dialogue"_uc);
    // Carriage returns separate the lines. A lone dot ends the data in SMTP and a leading dot has
    // to be doubled in transit, so these lines arrive intact only if the escaping works.
    message_.setContent(contentTypeText, contentPartBody,
                        lines({"Hello\r.\r.leading\rafter the dot"}));
    message_.setContent(contentTypeHTML, contentPartBody, lines({"<p><b>bold</b></p>"}));
  }

  // Sends the message with these settings to a server started with these options; answers the
  // error texts of the probe and the transfer and the server's record as Python reads it.
  std::string send(const std::string &serverOptions, CURLSessionOptions options,
                   std::string *transcript) {
    // A new server for each call keeps one case's commands and messages out of the next one's
    // record.
    LoopbackPeer server(kMailServer, {serverOptions});
    PluginSessionState session;
    // The session only borrows the fixture's message, which later calls use again; the pointer is
    // cleared before the session goes away.
    session.message = &message_;
    // The options are a copy, so filling in the address, port and certificate path leaves the
    // caller's settings alone.
    options.host = "127.0.0.1";
    options.port = server.port();
    options.envelopeSender = "sender@example.org";
    options.certificateAuthorityPath = (certificates_ / "ca.pem").string();
    options.timeoutSeconds = 20;
    // Each step answers an empty string on success. The next one runs only after that, so outcome
    // holds the first error, and a failed probe means that nothing is sent.
    std::string outcome = utf8(openCURLSession(&session, &options));
    if (outcome.empty())
      outcome = utf8(probeCURLConnection(&session));
    if (outcome.empty())
      outcome = utf8(sendOneEmail(&session));
    // Closing happens on every path, after failures too, and before the transcript is copied.
    closeCURLSession(&session);
    session.message = nullptr;
    for (const ucstring &line : session.transcript)
      *transcript += utf8(line) + "\n";
    // A refused handshake ends no session of the server's: then the record as it stands.
    const tbx_test::PeerResult read =
        tbx_test::runPython(kReadRecord, server.received(outcome.empty() ? 60 : 5));
    // Not a fatal assertion, since those need a function returning void.
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    // A success therefore starts with "result " and an immediate newline, which the tests below
    // look for.
    return "result " + outcome + "\n" + read.output;
  }

  // Builds the server's settings as JSON. The tls value is inserted as it stands, so callers pass
  // null or a string with its own quotes, such as "\"starttls\"", while the certificate name gets
  // its quotes here.
  std::string serverOptions(const char *tls, const char *certificate = "good") {
    return std::string(R"({"users": {"user": "secret"}, "certificates": ")") +
           certificates_.string() + R"(", "certificate": ")" + certificate + R"(", "tls": )" + tls +
           "}";
  }

  // Declared first and so destroyed last; the certificate directory lies under its root.
  tbx_test::ScratchEnvironment scratch_{"UTC"};
  std::filesystem::path certificates_;
  SMTPEmail message_;
};

TEST_F(CURLSMTPRealServerTest, EachTLSTypeAndLoginDeliversTheMessage) {
  // The mechanism and the greetings are what the server recorded, not what the client reports
  // about itself.
  struct Case {
    const char *tls;
    SMTPTLSType tlsType;
    SMTPAuthenticationType authentication;
    const char *mechanism;
    // STARTTLS greets twice: before and inside TLS.
    const char *ehlo;
  } cases[] = {
      {"null", smtpTLSNone, smtpAuthenticationNone, "none", "client.test"},
      {"null", smtpTLSNone, smtpAuthenticationPlain, "PLAIN", "client.test"},
      {"\"starttls\"", smtpTLSAfterConnect, smtpAuthenticationLogin, "LOGIN",
       "client.test,client.test"},
      {"\"implicit\"", smtpTLSBeforeConnect, smtpAuthenticationCRAMMD5, "CRAM-MD5", "client.test"},
      {"null", smtpTLSNone, smtpAuthenticationAuto, "CRAM-MD5", "client.test"},
      // With TLS, Auto asks for the first of NTLM, CRAM-MD5, LOGIN and PLAIN the server offers.
      {"\"starttls\"", smtpTLSAfterConnect, smtpAuthenticationAuto, "CRAM-MD5",
       "client.test,client.test"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tls) + " " + c.mechanism);
    CURLSessionOptions options;
    // Credentials are set in every case, so the first one also shows that no AUTH is sent when
    // authentication is off.
    options.username = "user";
    options.password = "secret";
    options.tlsType = c.tlsType;
    options.authenticationType = c.authentication;
    // This name is expected back as the argument of each EHLO.
    options.domainName = "client.test";
    std::string transcript;
    // The whole text is compared, so an extra message or header value would fail too. The hidden
    // recipient is in the envelope while the Bcc header reads None, and both dotted lines are
    // unchanged.
    EXPECT_EQ(send(serverOptions(c.tls), options, &transcript),
              std::string("result \nauth ") + c.mechanism + "\nehlo " + c.ehlo +
                  "\n"
                  "envelope sender@example.org to@example.org,cc@example.org,hidden@example.org\n"
                  "Subject Real dialogue\n"
                  "From Sender Name <sender@example.org>\n"
                  "To To Person <to@example.org>\n"
                  "Cc cc@example.org\n"
                  "Bcc None\n"
                  "text ['Hello', '.', '.leading', 'after the dot']\n"
                  "html True\n");
    // Proves that the transcript was recorded up to the message; the searches for secrets below
    // would pass trivially on an empty one.
    EXPECT_NE(transcript.find("< Sent Email Content\n"), std::string::npos) << transcript;
    // The password, the user name's base64, the PLAIN token and the CRAM-MD5 answer.
    for (const char *secret : {"secret", "dXNlcg", "AHMyIYPRs7KhncL7", "dXNlciA"})
      EXPECT_EQ(transcript.find(secret), std::string::npos) << secret << " in\n" << transcript;
  }
}

TEST_F(CURLSMTPRealServerTest, CertificatesAreVerifiedUnlessThePreferenceIsOff) {
  // Each certificate has one defect and is tried with full checking and with just the matching
  // check turned off. The unknown issuer is then accepted although the host is still verified, and
  // the wrong name although the issuer still is.
  struct Case {
    const char *certificate;
    bool verifyPeer;
    bool verifyHost;
    bool delivered;
  } cases[] = {
      {"unknown-ca", true, true, false},
      {"unknown-ca", false, true, true},
      {"other-name", true, true, false},
      {"other-name", true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + (c.verifyPeer ? " peer" : "") +
                 (c.verifyHost ? " host" : ""));
    CURLSessionOptions options;
    options.tlsType = smtpTLSBeforeConnect;
    options.verifyPeer = c.verifyPeer;
    options.verifyHost = c.verifyHost;
    std::string transcript;
    const std::string outcome =
        send(serverOptions("\"implicit\"", c.certificate), options, &transcript);
    if (c.delivered) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(outcome.rfind("result \n", 0), 0u) << outcome;
      EXPECT_NE(outcome.find("Subject Real dialogue"), std::string::npos) << outcome;
    } else {
      EXPECT_EQ(outcome.rfind("result Error connecting to SMTP Server: SSL", 0), 0u) << outcome;
      EXPECT_NE(outcome.find("certificate"), std::string::npos) << outcome;
      // No envelope line means that the server received no message.
      EXPECT_EQ(outcome.find("envelope"), std::string::npos) << outcome;
    }
  }
}

TEST_F(CURLSMTPRealServerTest, AWrongPasswordAndAnUnofferedMechanismFailTheProbe) {
  // The first case has an offered mechanism with a wrong password; the others have the right
  // password with a mechanism that is not offered.
  struct Case {
    const char *password;
    SMTPAuthenticationType authentication;
    const char *reason;
  } cases[] = {
      {"wrong", smtpAuthenticationPlain, "Login denied"},
      // The server offers PLAIN, LOGIN and CRAM-MD5 only.
      {"secret", smtpAuthenticationDigestMD5, "Authentication not offered by the server."},
      {"secret", smtpAuthenticationNTLM, "Authentication not offered by the server."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    CURLSessionOptions options;
    options.username = "user";
    options.password = c.password;
    options.authenticationType = c.authentication;
    std::string transcript;
    const std::string outcome = send(serverOptions("null"), options, &transcript);
    // The newline after the reason is part of the prefix, so the error text must end there with
    // nothing added.
    EXPECT_EQ(
        outcome.rfind(std::string("result Error connecting to SMTP Server: ") + c.reason + "\n", 0),
        0u)
        << outcome;
    // The failure has to come before sending, so no message may be in the record.
    EXPECT_EQ(outcome.find("envelope"), std::string::npos) << outcome;
  }
}

} // namespace
