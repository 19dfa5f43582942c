// TLS for the generic client against a Python TLS peer on 127.0.0.1 whose certificates come from
// a test CA held in a certificate-authority file of the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "LoopbackPeer.h"
#include "mailplugin/transport/GenericProtocol.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using transport_test::LoopbackPeer;
namespace fs = std::filesystem;

// Drives the generic client through TLS with a Python peer: lines both ways, an upgrade in
// mid-connection, rejected certificates, and handshakes that stall or break off. The suite's
// set-up makes the certificates once, in a shared folder that supplies both the peers' key pairs
// and the clients' authority file. A test with a peer connects first, then negotiates, then waits
// for a running total of received lines, and the delivery that reaches the total ends the wait
// loop. The error texts are checked at the end without any peer.
class LineClient : public GenericProtocol {
public:
  void receiveData(const std::string &, const std::string &data, bool *, bool *) override {
    received.push_back(data);
    if (received.size() >= expected)
      exitWaitLoop();
  }
  // The count is the total since the client was made, not a number of further lines: after
  // waitFor(1), waitFor(2) waits for one more. The loop is skipped when the lines are already
  // there, because the delivery that would have ended it has passed. A wait that ends short of the
  // count raises no failure here, so callers must compare the received lines.
  void waitFor(size_t count) {
    expected = count;
    int32_t number = 0;
    ASSERT_TRUE(getWaitCount(&number));
    if (received.size() < expected)
      enterWaitLoop(number);
    releaseWaitCount(number);
  }
  stringlist received;
  size_t expected = 1;
};

class GenericProtocolTLS : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process number keeps test programs that run at the same time out of each other's folder.
    folder_ = new fs::path(fs::temp_directory_path() / ("tbx-tls-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    tbx_test::PeerResult made = tbx_test::runPeer(
        {"/usr/bin/python3", std::string(TBX_SOURCE_DIR) + "/tests/support/certificates.py",
         folder_->string()});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }
  static void TearDownTestSuite() {
    // The folder must go before the path object that names it.
    fs::remove_all(*folder_);
    delete folder_;
  }

  static std::string file(const std::string &name) { return (*folder_ / name).string(); }

  // The name picks the files: "expired" gives expired.pem and expired.key. The peer object appends
  // the path of its record file after these arguments.
  static std::unique_ptr<LoopbackPeer> startPeer(const std::string &mode,
                                                 const std::string &certificate = "good") {
    return std::make_unique<LoopbackPeer>(
        "support/tls_peer.py",
        std::vector<std::string>{mode, file(certificate + ".pem"), file(certificate + ".key")});
  }

  // A client that trusts the test CA, connected to the peer.
  static void connect(LineClient &client, const LoopbackPeer &peer, bool serverFirst = false,
                      int timeout = 30) {
    client.setCertificateAuthorityFile(file("ca.pem"));
    client.setLineMode(true);
    client.setServerTransmitsFirst(serverFirst);
    int32_t number = 0;
    // When the server speaks first, the wait is registered before the connect, so that its first
    // line cannot arrive ahead of it.
    if (serverFirst) {
      ASSERT_TRUE(client.getWaitCount(&number));
    }
    // The host is given by name, and the good certificate has to pass the host check for that
    // name. A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(client.gpConnect("localhost", peer.port(), timeout)) << client.gpErrorString();
  }

  static fs::path *folder_;
};

fs::path *GenericProtocolTLS::folder_ = nullptr;

TEST_F(GenericProtocolTLS, FromTheFirstByteLinesGoBothWaysAndCleanUpSendsCloseNotify) {
  // The peer behaves differently in each mode, but the client must show the same result in all
  // three.
  for (const char *mode : {"immediate", "tls12", "trickle"}) {
    SCOPED_TRACE(mode);
    auto peer = startPeer(mode);
    LineClient client;
    connect(client, *peer);
    ASSERT_TRUE(client.gpNegotiateTLS(true)) << client.gpErrorString();
    EXPECT_TRUE(client.tlsActive());
    client.waitFor(1);
    EXPECT_TRUE(client.sendData("HELLO there", true, true, false)) << client.gpErrorString();
    client.waitFor(2);
    EXPECT_EQ(client.received, (stringlist{"220 hello", "echo: HELLO there"}));
    EXPECT_TRUE(client.gpNegotiateTLS(true)) << "a second negotiation changes nothing";
    // This line shows that the connection still works after the repeated negotiation.
    EXPECT_TRUE(client.sendData("again", true, true, false));
    client.waitFor(3);
    EXPECT_EQ(client.received.back(), "echo: again");
    client.gpDisconnect();
    // The disconnect has to come first, because received() waits for the peer to exit before it
    // reads the record.
    EXPECT_EQ(peer->received(), "line HELLO there\nline again\nclose_notify\n");
  }
}

TEST_F(GenericProtocolTLS, AfterStartTLS) {
  auto peer = startPeer("starttls");
  LineClient client;
  connect(client, *peer, true);
  client.waitFor(1);
  ASSERT_TRUE(client.sendData("STARTTLS", true, true, false));
  client.waitFor(2);
  ASSERT_TRUE(client.gpNegotiateTLS(true)) << client.gpErrorString();
  client.waitFor(3);
  ASSERT_TRUE(client.sendData("secret line", true, true, false));
  client.waitFor(4);
  EXPECT_EQ(client.received,
            (stringlist{"220 plain", "220 go ahead", "220 hello", "echo: secret line"}));
  client.gpDisconnect();
  EXPECT_EQ(peer->received(), "line STARTTLS\nline secret line\nclose_notify\n");
}

TEST_F(GenericProtocolTLS, AnUnconnectedInstanceCannotNegotiate) {
  LineClient client;
  EXPECT_FALSE(client.gpNegotiateTLS(true));
  EXPECT_EQ(client.gpErrorString(), "Can't Negotiate TLS: not connected.");
}

TEST_F(GenericProtocolTLS, CertificatesAreCheckedUnlessTheCheckIsOff) {
  struct Case {
    const char *certificate;
    const char *error;
    bool verifyPeer;
    bool verifyHost;
  };
  // Each row switches off just one check, the one its certificate fails. The first two pass with
  // only the peer check off, the last with only the host check off, which shows that the two flags
  // work independently. The error texts are compared exactly.
  const Case cases[] = {
      {"unknown-ca", "TLS certificate chaing is valid, but root is not trusted. (-9812)", false,
       true},
      {"expired", "The TLS certificate chain had an expired certificate. (-9814)", false, true},
      {"other-name", "Invalid TLS certificate chain. (-9807)", true, false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.certificate);
    {
      // First run, with the default checks: the handshake must fail. The block ends this client
      // and peer before the second pair starts.
      auto peer = startPeer("immediate", test.certificate);
      LineClient client;
      connect(client, *peer);
      EXPECT_FALSE(client.gpNegotiateTLS(true));
      EXPECT_EQ(client.gpErrorString(), std::string("TLS Handshake failed: ") + test.error);
      EXPECT_FALSE(client.tlsActive());
      client.gpAbortConnection();
    }
    auto peer = startPeer("immediate", test.certificate);
    LineClient client;
    // Second run, same certificate with one check off: now the handshake must succeed and the
    // greeting arrive.
    client.setTLSVerification(test.verifyPeer, test.verifyHost);
    connect(client, *peer);
    EXPECT_TRUE(client.gpNegotiateTLS(true)) << client.gpErrorString();
    client.waitFor(1);
    EXPECT_EQ(client.received, stringlist{"220 hello"});
    client.gpDisconnect();
  }
}

TEST_F(GenericProtocolTLS, AHandshakeThatStopsEnds) {
  {
    auto peer = startPeer("silent");
    LineClient client;
    // The time-out given to the connect, two seconds here, also limits the handshake.
    connect(client, *peer, false, 2);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.gpNegotiateTLS(true));
    EXPECT_EQ(client.gpErrorString(),
              "TLS Handshake failed: Timed out waiting for the TLS handshake to complete.");
    // The lower bound shows that the client really waited; it lies below two seconds to leave room
    // for coarse timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    client.gpAbortConnection();
  }
  auto peer = startPeer("close");
  LineClient client;
  connect(client, *peer, false, 30);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.gpNegotiateTLS(true));
  EXPECT_EQ(client.gpErrorString(),
            "TLS Handshake failed: TLS connection closed due to an error. (-9806)");
  // With a time-out of 30 seconds, a client that missed the close would take longer than 20 and
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
      << "a closed connection must not wait out the time-out";
  client.gpAbortConnection();
}

TEST(TLSErrorTexts, EveryCodeHasItsText) {
  struct Case {
    OSStatus code;
    const char *text;
  };
  // Codes without a text of their own, such as -9841, -9843 and 0, must give the general text with
  // their number.
  const Case cases[] = {
      {-9800, "TLS Protocol error. (-9800)"},
      {-9803, "TLS Function is blocked; waiting for I/O. (non-fatal) (-9803)"},
      {-9812, "TLS certificate chaing is valid, but root is not trusted. (-9812)"},
      {-9832, "TLS Access was deinied. (-9832)"},
      {-9840, "No TLS renegotiation is allowed. (-9840)"},
      {-9841, "Unknown TLS Error. (-9841)"},
      {-9843, "Unknown TLS Error. (-9843)"},
      {-9844, "The peer dropped the TLS connection before responding. (-9844)"},
      {-9845, "TLS decryption failed. (-9845)"},
      {-9848, "A TLS configuration error occurred. (-9848)"},
      {-41, "Could not allocate memory for the TLS data that was being sent. (-41)"},
      {0, "Unknown TLS Error. (0)"},
  };
  for (const Case &test : cases)
    EXPECT_EQ(stringFromTLSError(test.code), test.text);
  // Covers all 49 codes from -9848 to -9800, whether or not they have their own text: the number
  // must always be shown.
  for (OSStatus code = -9848; code <= -9800; ++code)
    EXPECT_NE(stringFromTLSError(code).find(" (" + std::to_string(code) + ")"), std::string::npos);
  // The texts for -1 and -2 include errno, so it is set right before each call.
  errno = EPIPE;
  EXPECT_EQ(stringFromTLSError(-1),
            "There was an error sending the TLS data. BSD Error: Broken pipe (32) (-1)");
  errno = ETIMEDOUT;
  // Searching backwards from position 0 can match only at the start, so the system's own wording
  // after the prefix is left open.
  EXPECT_EQ(stringFromTLSError(-2).rfind("Timed out trying to send the TLS data. BSD Error: ", 0),
            0u);
}

} // namespace
