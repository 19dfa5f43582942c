// The own SMTP client's authentication and TLS: HMAC-MD5 against RFC 2202, exact exchanges
// against a scripted peer, and real dialogues with aiosmtpd on 127.0.0.1 (STARTTLS, TLS from the
// first byte, PLAIN, LOGIN, CRAM-MD5 and Auto), with the secrets kept out of every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "LoopbackPeer.h"
#include "SMTPScript.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/text/Base64.h"
#include "mailplugin/transport/HMACMD5.h"
#include "mailplugin/transport/SMTPProtocol.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using namespace transport_test;
namespace fs = std::filesystem;

// Checks HMAC-MD5 against published digests, then the SMTP login, first in exact byte exchanges
// with a scripted peer and then at a real server process that logs events. A test starts a peer,
// configures an SMTPProtocol and calls connect, which greets, sets up TLS and authenticates in one
// go; it then compares the error text, the transcript and what the peer saw. The fixture makes one
// certificate folder for the suite but a new client for each test. The client has to close before
// received() or events() is read, since both wait for the peer to finish.
TEST(HMACMD5, AnswersTheCasesOfRFC2202) {
  struct Case {
    std::string key;
    std::string data;
    const char *digest;
  };
  const Case cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
       "\x17\x18\x19",
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  // MD5 works on 64-byte blocks, so the 80-byte keys cover the path where the key is hashed before
  // it is padded; the keys of 4, 16 and 25 bytes are padded directly.
  for (const Case &test : cases)
    EXPECT_EQ(hmacMD5Hex(test.key, test.data), test.digest) << test.data;
}

// Puts authLine in the middle of a three-line reply: the hyphen after 250 announces a further
// line, and the blank in the last one ends the reply. authLine is given without code or line end,
// such as "AUTH LOGIN PLAIN".
std::string ehloReply(const std::string &authLine) {
  return "250-peer.test\r\n250-" + authLine + "\r\n250 8BITMIME\r\n";
}

TEST(SMTPAuthenticationExchange, CRAMMD5AnswersTheExampleOfRFC2195) {
  LoopbackPeer peer(
      script({sendAction("220 peer.test\r\n"), answerAction(ehloReply("AUTH CRAM-MD5")),
              answerAction("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
              answerAction("235 ok\r\n"), drainAction()}));
  SMTPProtocol client;
  client.setAuthenticationType(smtpAuthenticationCRAMMD5);
  client.mutableUsername() = "tim";
  client.mutablePassword() = "tanstaaftanstaaf";
  EXPECT_TRUE(client.connect("127.0.0.1", peer.port(), 10)) << client.gpErrorString();
  // gpDisconnect closes without a QUIT, which is why the capture below ends with the CRAM-MD5
  // answer and the transcript with the 235 line.
  client.gpDisconnect();
  EXPECT_EQ(peer.received(), "EHLO [127.0.0.1]\r\nAUTH CRAM-MD5\r\n"
                             "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n");
  EXPECT_EQ(client.transcript().back(), "> 235 ok");
  EXPECT_EQ(client.transcript()[client.transcript().size() - 2], "< [CENSORED]");
}

// One login attempt: the server offers authLine, then gives the replies in order, one to each line
// the client sends after EHLO. An empty error means that connect must succeed. sent is what must
// follow the EHLO line in the capture; when it is empty, the client gave up without sending an
// AUTH command.
struct ExchangeCase {
  const char *name;
  SMTPAuthenticationType type;
  std::string authLine;
  std::vector<std::string> replies;
  std::string error;
  std::string sent;
};

// The lines of a refusal are joined by a carriage return and lose their codes, so 504-unrecognized
// and 504 mechanism become one text of two parts. The cases without replies fail in the client
// itself.
TEST(SMTPAuthenticationExchange, RepliesAndRefusalsGiveTheirTexts) {
  const std::string greeting = "EHLO [127.0.0.1]\r\n";
  const ExchangeCase cases[] = {
      {"503 to AUTH PLAIN counts as success",
       smtpAuthenticationPlain,
       "AUTH PLAIN",
       {"503 already authenticated\r\n"},
       "",
       "AUTH PLAIN dQB1AHA=\r\n"},
      {"a challenge without text",
       smtpAuthenticationCRAMMD5,
       "AUTH CRAM-MD5",
       {"334\r\n"},
       "SMTP Server Error from AUTH CRAM-MD5 command: Server did not send an MD5 Challenge.",
       "AUTH CRAM-MD5\r\n"},
      {"LOGIN with the password refused",
       smtpAuthenticationLogin,
       "AUTH LOGIN PLAIN",
       {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "535 5.7.8 bad credentials\r\n"},
       "SMTP Server Error from AUTH LOGIN Password command: 5.7.8 bad credentials",
       "AUTH LOGIN\r\ndQ==\r\ncA==\r\n"},
      {"AUTH refused outright",
       smtpAuthenticationLogin,
       "AUTH LOGIN",
       {"504-unrecognized\r\n504 mechanism\r\n"},
       "SMTP Server Error from AUTH LOGIN command: unrecognized\rmechanism",
       "AUTH LOGIN\r\n"},
      {"Auto with no mechanism of ours",
       smtpAuthenticationAuto,
       "AUTH GSSAPI XOAUTH2",
       {},
       "Could not Authenticate with any of the known Authentication Types; Accumulated "
       "Errors:\r",
       ""},
      {"DIGEST-MD5",
       smtpAuthenticationDigestMD5,
       "AUTH DIGEST-MD5",
       {},
       "Authentication Type not supported: DIGEST-MD5.",
       ""},
      {"NTLM",
       smtpAuthenticationNTLM,
       "AUTH NTLM",
       {},
       "Authentication Type not supported: NTLM.",
       ""},
  };
  for (const ExchangeCase &test : cases) {
    SCOPED_TRACE(test.name);
    std::string actions =
        sendAction("220 peer.test\r\n") + "," + answerAction(ehloReply(test.authLine));
    for (const std::string &reply : test.replies)
      actions += "," + answerAction(reply);
    LoopbackPeer peer("[" + actions + "," + drainAction() + "]");
    SMTPProtocol client;
    client.setAuthenticationType(test.type);
    client.mutableUsername() = "u";
    client.mutablePassword() = "p";
    EXPECT_EQ(client.connect("127.0.0.1", peer.port(), 10), test.error.empty());
    EXPECT_EQ(client.gpErrorString(), test.error);
    client.gpDisconnect();
    EXPECT_EQ(peer.received(), greeting + test.sent);
  }
}

// A real SMTP server of the test's, with certificates from a test CA.
class SMTPWithAiosmtpd : public ::testing::Test {
protected:
  // Runs once before the suite's first test, so the certificates are made a single time and
  // shared. The process id in the folder's name keeps test processes running at the same time
  // apart.
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("tbx-smtp-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    tbx_test::PeerResult made = tbx_test::runPeer(
        {"/usr/bin/python3", std::string(TBX_SOURCE_DIR) + "/tests/support/certificates.py",
         folder_->string()});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }
  static std::string file(const std::string &name) { return (*folder_ / name).string(); }

  // Starts the tests' mail server (support/mail_server.py) with the account kUser/kPassword, a
  // fixed CRAM-MD5 challenge and the given options (a JSON object's members, which replace these
  // defaults); the server records its events, one a line.
  static std::unique_ptr<LoopbackPeer> startServer(const std::string &options,
                                                   const std::string &certificate = "good") {
    // The options come last, with a comma in front unless they are empty, as JSON allows no
    // trailing one. A repeated member overrides the earlier one: with account("other") the text
    // holds "users" twice, and the server uses the password other. Values are inserted without
    // escaping, so they must hold no quotes or backslashes.
    std::string json = "{" + account(kPassword) + ",\"cram_challenge\":\"" + kCRAMChallenge +
                       "\",\"certificates\":\"" + folder_->string() + "\",\"certificate\":\"" +
                       certificate + "\",\"record\":\"events\"" + (options.empty() ? "" : ",") +
                       options + "}";
    return std::make_unique<LoopbackPeer>("support/mail_server.py", std::vector<std::string>{json});
  }
  // The server's account with another password.
  static std::string account(const std::string &password) {
    return "\"users\":{\"" + std::string(kUser) + "\":\"" + password + "\"}";
  }
  // A CRAM-MD5 secret apart from the account's password.
  static std::string cramSecret(const std::string &secret) {
    // With this set, CRAM-MD5 is checked against another secret than LOGIN, so a test can have the
    // first mechanism refused and the next accepted for the same user.
    return "\"cram_users\":{\"" + std::string(kUser) + "\":\"" + secret + "\"}";
  }

  // Sets up the fixture's own client and may be called again before a further connect, as the
  // tests with several servers do. No From address is set, so AUTH PLAIN gives the user name as
  // its identity.
  void prepare(SMTPAuthenticationType type, SMTPTLSType tls = smtpTLSNone) {
    client.setCertificateAuthorityFile(file("ca.pem"));
    client.setAuthenticationType(type);
    client.setTLSType(tls);
    client.mutableUsername() = kUser;
    client.mutablePassword() = kPassword;
  }

  // The lines of the peer's log once it has ended (the client disconnects first).
  static stringlist events(LoopbackPeer &peer) {
    std::istringstream lines(peer.received());
    stringlist found;
    for (std::string line; std::getline(lines, line);)
      found.push_back(line);
    return found;
  }

  static constexpr const char *kUser = "mailbox-user-7";
  static constexpr const char *kPassword = "s3cret-Pass-9";
  static constexpr const char *kCRAMChallenge = "<1896.697170952@postoffice.reston.mci.net>";
  static fs::path *folder_;
  SMTPProtocol client;
};

fs::path *SMTPWithAiosmtpd::folder_ = nullptr;

TEST_F(SMTPWithAiosmtpd, EachMechanismLogsIn) {
  const std::pair<SMTPAuthenticationType, const char *> cases[] = {
      {smtpAuthenticationPlain, "AUTH PLAIN accepted tls=False"},
      {smtpAuthenticationLogin, "AUTH LOGIN accepted tls=False"},
      {smtpAuthenticationCRAMMD5, "AUTH CRAM-MD5 accepted tls=False"},
  };
  for (const auto &[type, event] : cases) {
    SCOPED_TRACE(event);
    auto server = startServer("");
    SMTPProtocol fresh;
    fresh.setAuthenticationType(type);
    fresh.mutableUsername() = kUser;
    fresh.mutablePassword() = kPassword;
    fresh.mutableFromEmail() = "Sender Name <sender@example.com>";
    EXPECT_TRUE(fresh.connect("127.0.0.1", server->port(), 10)) << fresh.gpErrorString();
    fresh.disconnect();
    stringlist seen = events(*server);
    EXPECT_NE(std::find(seen.begin(), seen.end(), event), seen.end())
        << ::testing::PrintToString(seen);
    if (type == smtpAuthenticationPlain) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), "AUTH PLAIN identity sender@example.com"),
                seen.end());
    }
  }
}

// What a server announces before TLS starts does not count afterwards, so the client has to greet
// again and choose its mechanism from the second EHLO reply.
TEST_F(SMTPWithAiosmtpd, STARTTLSThenEHLOAgainThenAUTH) {
  auto server = startServer("\"tls\":\"starttls\"");
  prepare(smtpAuthenticationLogin, smtpTLSAfterConnect);
  ASSERT_TRUE(client.connect("localhost", server->port(), 10)) << client.gpErrorString();
  EXPECT_TRUE(client.tlsActive());
  stringlist sent;
  // Transcript lines begin with "< " when the client sent them and with "> " when the server did;
  // the server's wording is left out of the comparison.
  for (const std::string &line : client.transcript())
    if (line.rfind("< ", 0) == 0)
      sent.push_back(line);
  EXPECT_EQ(sent, (stringlist{"< EHLO [127.0.0.1]", "< STARTTLS", "< EHLO [127.0.0.1]",
                              "< AUTH LOGIN", "< [CENSORED]", "< [CENSORED]"}));
  client.disconnect();
  // The server logs no event for STARTTLS itself; the change shows in the flag, which goes from
  // tls=False at the first EHLO to tls=True at the second.
  EXPECT_EQ(events(*server), (stringlist{"EHLO [127.0.0.1] tls=False", "EHLO [127.0.0.1] tls=True",
                                         "AUTH LOGIN accepted tls=True", "QUIT"}));
}

// TLS is set up before the server's greeting here, so a single EHLO is enough and it already
// arrives encrypted.
TEST_F(SMTPWithAiosmtpd, TLSFromTheFirstByte) {
  auto server = startServer("\"tls\":\"implicit\"");
  prepare(smtpAuthenticationPlain, smtpTLSBeforeConnect);
  ASSERT_TRUE(client.connect("localhost", server->port(), 10)) << client.gpErrorString();
  EXPECT_TRUE(client.tlsActive());
  client.disconnect();
  EXPECT_EQ(events(*server),
            (stringlist{"EHLO [127.0.0.1] tls=True", "AUTH PLAIN identity " + std::string(kUser),
                        "AUTH PLAIN accepted tls=True", "QUIT"}));
}

TEST_F(SMTPWithAiosmtpd, AnUntrustedCertificateEndsTheConnection) {
  {
    auto server = startServer("\"tls\":\"starttls\"", "unknown-ca");
    prepare(smtpAuthenticationLogin, smtpTLSAfterConnect);
    EXPECT_FALSE(client.connect("localhost", server->port(), 10));
    // rfind with position 0 tests for a prefix, because the reason that follows is worded by the
    // TLS library.
    EXPECT_EQ(client.gpErrorString().rfind(
                  "There was an error negotiating TLS: TLS Handshake failed: ", 0),
              0u)
        << client.gpErrorString();
    EXPECT_EQ(client.socket(), nullptr);
  }
  {
    auto server = startServer("\"tls\":\"implicit\"", "other-name");
    prepare(smtpAuthenticationLogin, smtpTLSBeforeConnect);
    EXPECT_FALSE(client.connect("localhost", server->port(), 10));
    EXPECT_EQ(client.gpErrorString().rfind(
                  "There was an error negotiating secure port TLS: TLS Handshake failed: ", 0),
              0u)
        << client.gpErrorString();
  }
  {
    // The SSLVerifyPeer and SSLVerifyHost settings switch the checks off.
    auto server = startServer("\"tls\":\"starttls\"", "unknown-ca");
    prepare(smtpAuthenticationLogin, smtpTLSAfterConnect);
    // This call is the sole difference from the first block: with both checks off, the same
    // certificate is accepted. The setting stays with the client, so a block added after this one
    // would inherit it.
    client.setTLSVerification(false, false);
    EXPECT_TRUE(client.connect("localhost", server->port(), 10)) << client.gpErrorString();
    client.disconnect();
  }
}

TEST_F(SMTPWithAiosmtpd, AutoTriesCRAMMD5ThenLOGINThenPLAIN) {
  {
    // The differing secret gets CRAM-MD5 refused, LOGIN then passes with the account's password,
    // and PLAIN is not tried.
    auto server = startServer(cramSecret("another secret"));
    prepare(smtpAuthenticationAuto);
    EXPECT_TRUE(client.connect("127.0.0.1", server->port(), 10)) << client.gpErrorString();
    client.disconnect();
    EXPECT_EQ(
        events(*server),
        (stringlist{"EHLO [127.0.0.1] tls=False", "AUTH CRAM-MD5 digest differs",
                    "AUTH CRAM-MD5 refused tls=False", "AUTH LOGIN accepted tls=False", "QUIT"}));
  }
  {
    // The server is told to offer PLAIN before LOGIN and no CRAM-MD5, yet LOGIN goes first: the
    // order is the client's, restricted to what is offered.
    auto server = startServer("\"mechanisms\":[\"PLAIN\",\"LOGIN\"]," + account("other"));
    prepare(smtpAuthenticationAuto);
    EXPECT_FALSE(client.connect("127.0.0.1", server->port(), 10));
    const std::string refusal = "5.7.8 Authentication credentials invalid";
    EXPECT_EQ(client.gpErrorString(),
              "Could not Authenticate with any of the known Authentication Types; Accumulated "
              "Errors:\rSMTP Server Error from AUTH LOGIN Password command: " +
                  refusal + "\rSMTP Server Error from AUTH PLAIN command: " + refusal);
    // The log has no QUIT because a failed connect closes the socket without one, so no disconnect
    // is needed before the events are read.
    EXPECT_EQ(
        events(*server),
        (stringlist{"EHLO [127.0.0.1] tls=False", "AUTH LOGIN refused tls=False",
                    "AUTH PLAIN identity " + std::string(kUser), "AUTH PLAIN refused tls=False"}));
  }
}

TEST_F(SMTPWithAiosmtpd, AutoReportsEveryRefusalInOrder) {
  auto server = startServer(account("other") + "," + cramSecret("other"));
  prepare(smtpAuthenticationAuto);
  EXPECT_FALSE(client.connect("127.0.0.1", server->port(), 10));
  const std::string refusal = "5.7.8 Authentication credentials invalid";
  EXPECT_EQ(client.gpErrorString(),
            "Could not Authenticate with any of the known Authentication Types; Accumulated "
            "Errors:\rSMTP Server Error from AUTH CRAM-MD5 Hash command: " +
                refusal + "\rSMTP Server Error from AUTH LOGIN Password command: " + refusal +
                "\rSMTP Server Error from AUTH PLAIN command: " + refusal);
}

TEST_F(SMTPWithAiosmtpd, AutoStopsWhenTheServerHangsUpAfterARefusal) {
  // The account's password is right, so LOGIN would succeed if the server stayed; the failure
  // therefore comes from the hang-up.
  auto server = startServer(cramSecret("other") + ",\"close_after_refusal\":true");
  prepare(smtpAuthenticationAuto);
  EXPECT_FALSE(client.connect("127.0.0.1", server->port(), 10));
  const std::string expected =
      "Not connected; the server may have closed the connection due to failed authentication "
      "attempts. Accumulated Errors:\rSMTP Server Error from AUTH CRAM-MD5 Hash command: 5.7.8 "
      "Authentication credentials invalid";
  // The close normally arrives with the refusal; on a loaded machine it may come only after
  // the next mechanism was tried, whose failure then follows the first.
  const std::string &error = client.gpErrorString();
  // The stable part is compared as a prefix; the next check then accepts either the end of the
  // text or a carriage return, with which a further mechanism's failure begins.
  EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  EXPECT_TRUE(error.size() == expected.size() || error[expected.size()] == '\r') << error;
}

// A mechanism chosen by name is tried once, and its own error is returned without the
// accumulated-errors text that Auto puts in front.
TEST_F(SMTPWithAiosmtpd, ARefusedLOGINPasswordTriesNothingElse) {
  auto server = startServer(account("other"));
  prepare(smtpAuthenticationLogin);
  EXPECT_FALSE(client.connect("127.0.0.1", server->port(), 10));
  EXPECT_EQ(client.gpErrorString(), "SMTP Server Error from AUTH LOGIN Password command: 5.7.8 "
                                    "Authentication credentials invalid");
  EXPECT_EQ(events(*server),
            (stringlist{"EHLO [127.0.0.1] tls=False", "AUTH LOGIN refused tls=False"}));
}

TEST_F(SMTPWithAiosmtpd, SecretsReachNeitherTheTranscriptNorTheDebugLog) {
  tbx_test::ScratchEnvironment scratch("UTC");
  setDebugMode(debugModeOn, ucstringFromUTF8String("SMTP Test"), ucstring(), ucstring());
  setExtraDebugInfo(true);
  stringlist transcript;
  for (SMTPAuthenticationType type :
       {smtpAuthenticationPlain, smtpAuthenticationLogin, smtpAuthenticationCRAMMD5}) {
    auto server = startServer("");
    SMTPProtocol fresh;
    fresh.setAuthenticationType(type);
    fresh.mutableUsername() = kUser;
    fresh.mutablePassword() = kPassword;
    EXPECT_TRUE(fresh.connect("127.0.0.1", server->port(), 10)) << fresh.gpErrorString();
    transcript.insert(transcript.end(), fresh.transcript().begin(), fresh.transcript().end());
    fresh.disconnect();
  }
  // The debug settings belong to the process and not to a client, so they are switched off again
  // for the tests that follow.
  setExtraDebugInfo(false);
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());

  std::string log;
  for (const auto &entry : fs::recursive_directory_iterator(scratch.home()))
    if (entry.is_regular_file())
      log += tbx_test::readFile(entry.path());
  std::string all = log;
  for (const std::string &line : transcript)
    all += line + "\n";
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "< [CENSORED]"), 4)
      << "PLAIN's message, LOGIN's name and password, CRAM-MD5's response";
  // Shows that the log was really written and found; with an empty log the searches below would
  // pass without proving anything.
  EXPECT_NE(log.find("< [CENSORED]"), std::string::npos);
  // Beyond the plain name and password, the list has their base64 forms as LOGIN sends them,
  // PLAIN's message with the name as both identity and login, and the CRAM-MD5 answer, which can
  // be recomputed because the challenge is fixed.
  const std::string secrets[] = {
      kUser,
      kPassword,
      base64EncodeString(kUser),
      base64EncodeString(kPassword),
      base64EncodeString(std::string(kUser) + '\0' + kUser + '\0' + kPassword),
      base64EncodeString(std::string(kUser) + " " + hmacMD5Hex(kPassword, kCRAMChallenge)),
  };
  for (const std::string &secret : secrets)
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  // Nothing else of ours was sent in the clear.
  const stringlist plainLines = {"< EHLO [127.0.0.1]", "< AUTH LOGIN", "< AUTH CRAM-MD5", "< QUIT",
                                 "< [CENSORED]"};
  // A list of permitted lines also catches secrets in a form the searches above do not know. AUTH
  // PLAIN is not on it because command and message share a line, so the placeholder replaces that
  // whole line.
  for (const std::string &line : transcript)
    if (line.rfind("< ", 0) == 0) {
      EXPECT_NE(std::find(plainLines.begin(), plainLines.end(), line), plainLines.end()) << line;
    }
}

} // namespace
