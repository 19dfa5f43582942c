// The generic protocol client against scripted peers on 127.0.0.1: line splitting, waits and
// their time-outs, connection states, sending and its transcript, and the bound on a line.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "LoopbackPeer.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/transport/GenericProtocol.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using transport_test::LoopbackPeer;
using Clock = std::chrono::steady_clock;

// Records every delivered line or chunk; a wait ends once as many as expected have arrived.
class RecordingProtocol : public GenericProtocol {
public:
  // Setting the log flag to false keeps the delivered text out of the transcript.
  void receiveData(const std::string &, const std::string &data, bool *log, bool *) override {
    received.push_back(data);
    // The mode changes in the middle of a delivery, while the rest of the same chunk may still be
    // waiting in the receive buffer.
    if (switchOffLineModeAt && data == *switchOffLineModeAt)
      setLineMode(false);
    if (hideFromTranscript)
      *log = false;
    if (received.size() >= expected)
      exitWaitLoop();
  }

  // Waits until `count` items in all have arrived, the peer closes, or the wait times out.
  void waitFor(size_t count) {
    expected = count;
    int32_t number = 0;
    ASSERT_TRUE(getWaitCount(&number));
    // If the items are already here, the delivery that would have ended the loop has passed, and
    // entering it could last until the time-out.
    if (received.size() < expected)
      enterWaitLoop(number);
    releaseWaitCount(number);
  }

  // A server that speaks first: the wait for its first line is registered before connecting.
  bool connectFirstSpeaker(int port, int timeout = 30) {
    setServerTransmitsFirst(true);
    setLineMode(true);
    int32_t number = 0;
    // The operands run from left to right, so the wait exists before the connect starts. With the
    // server speaking first, gpConnect can answer true for a connection that is then refused; the
    // error shows up only in the wait.
    return getWaitCount(&number) && gpConnect("127.0.0.1", port, timeout);
  }

  stringlist received;
  size_t expected = 1;
  std::optional<std::string> switchOffLineModeAt;
  bool hideFromTranscript = false;
};

std::string peerSends(const std::vector<std::string> &chunks, double pause = 0.3) {
  std::string actions = "[";
  for (const std::string &chunk : chunks) {
    std::string escaped;
    for (char character : chunk) {
      char code[8];
      // Without the cast, a byte from 0x80 up could be sign-extended to eight hex digits and no
      // longer fit the array. With it, each byte becomes six characters plus the terminating zero.
      snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(character));
      escaped += code;
    }
    actions += "[\"send\", \"" + escaped + "\"], [\"sleep\", " + std::to_string(pause) + "], ";
  }
  return actions + "[\"close\"]]";
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(GenericProtocolLines, SplitsChunksIntoLinesAsTheyArrive) {
  struct Case {
    const char *name;
    std::vector<std::string> chunks;
    stringlist lines;
  };
  // In the first case CR LF, a lone LF and a lone CR each end one line, while "s" has no line end
  // and is delivered only when the peer closes. In the third, LF ends "x" and the CR after it ends
  // an empty line.
  const Case cases[] = {
      {"mixed line ends keep the unfinished rest", {"p\r\nq\nr\rs"}, {"p", "q", "r", "s"}},
      {"CR then LF in the next chunk is one line end", {"a\r", "\nb\n"}, {"a", "b"}},
      {"LF then CR gives an empty line", {"x\n\ry\n"}, {"x", "", "y"}},
      {"two CRs give an empty line", {"m\r\rn\r\n"}, {"m", "", "n"}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    LoopbackPeer peer(peerSends(test.chunks));
    RecordingProtocol client;
    ASSERT_TRUE(client.connectFirstSpeaker(peer.port()));
    client.waitFor(test.lines.size());
    EXPECT_EQ(client.received, test.lines);
    EXPECT_TRUE(client.gpErrorString().empty()) << client.gpErrorString();
    // The transcript marks received lines with "> " and holds each of them once, empty ones
    // included.
    stringlist transcript;
    for (const std::string &line : test.lines)
      transcript.push_back("> " + line);
    EXPECT_EQ(client.transcript(), transcript);
    client.gpDisconnect();
  }
}

TEST(GenericProtocolLines, KeepsAnUnfinishedLineUntilThePeerCloses) {
  // The sleep keeps the connection open long enough to look at the unfinished "s" in the buffer
  // before the close delivers it.
  LoopbackPeer peer("[[\"send\", \"p\\r\\nq\\nr\\rs\"], [\"sleep\", 1.5], [\"close\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.connectFirstSpeaker(peer.port()));
  client.waitFor(3);
  EXPECT_EQ(client.received, (stringlist{"p", "q", "r"}));
  EXPECT_EQ(client.gpReceiveBuffer(), "s");
  // No further bytes come; the close itself turns the buffered rest into the fourth item.
  client.waitFor(4);
  EXPECT_EQ(client.received, (stringlist{"p", "q", "r", "s"}));
  EXPECT_EQ(client.connectionState(), gpStateClosedByPeer);
}

TEST(GenericProtocolLines, LineModeSwitchedOffDeliversTheRestWhole) {
  // All the bytes come in one chunk, so the switch at "DATA" must also apply to what has already
  // been received: the CR LF after "rest" no longer splits.
  LoopbackPeer peer(peerSends({"DATA\r\nrest\r\nmore"}));
  RecordingProtocol client;
  client.switchOffLineModeAt = "DATA";
  ASSERT_TRUE(client.connectFirstSpeaker(peer.port()));
  client.waitFor(2);
  EXPECT_EQ(client.received, (stringlist{"DATA", "rest\r\nmore"}));
  EXPECT_TRUE(client.gpReceiveBuffer().empty());
}

TEST(GenericProtocolWaits, ASilentPeerTimesOutAfterTheIdleSeconds) {
  LoopbackPeer peer("[[\"hold\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.gpConnect("127.0.0.1", peer.port(), 3)) << client.gpErrorString();
  auto start = Clock::now();
  client.waitFor(1);
  double elapsed = secondsSince(start);
  EXPECT_TRUE(client.timedOut());
  EXPECT_EQ(
      client.gpErrorString().rfind("Timed out waiting for operation to complete. BSD Error:", 0),
      0u)
      << client.gpErrorString();
  // The lower bound shows that the wait lasted about the three seconds asked for. The upper one is
  // wide, so that a slow machine does not fail it.
  EXPECT_GE(elapsed, 2.5);
  EXPECT_LT(elapsed, 60.0) << "the wait must end on its own";
}

// The answer is due within the time-out of the connection (or the last send), however many lines
// the peer sends meanwhile: "done" comes far too late.
TEST(GenericProtocolWaits, ALineEverySecondDoesNotKeepTheWaitAlive) {
  LoopbackPeer peer("[[\"tick\", 20, \"tick\\r\\n\"], [\"send\", \"done\\r\\n\"], [\"hold\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.connectFirstSpeaker(peer.port(), 3));
  // Twenty ticks and "done" make 21 items, which cannot all arrive within three seconds. If each
  // tick restarted the time-out, the wait would reach "done" and not time out.
  client.waitFor(21);
  EXPECT_TRUE(client.timedOut());
  EXPECT_EQ(
      client.gpErrorString().rfind("Timed out waiting for operation to complete. BSD Error:", 0),
      0u)
      << client.gpErrorString();
  ASSERT_FALSE(client.received.empty());
  EXPECT_EQ(client.received.back(), "tick");
}

TEST(GenericProtocolConnection, ASecondConnectLeavesTheConnectionAlone) {
  // The seven bytes are "still" and its CR LF, so the peer closes once the whole line is in.
  LoopbackPeer peer("[[\"receive\", 7], [\"close\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.gpConnect("127.0.0.1", peer.port(), 30)) << client.gpErrorString();
  EXPECT_EQ(client.connectionState(), gpStateConnected);
  EXPECT_FALSE(client.gpConnect("127.0.0.1", peer.port(), 30));
  EXPECT_EQ(client.gpErrorString(),
            "Already connected to '127.0.0.1:" + std::to_string(peer.port()) + "'.");
  EXPECT_EQ(client.connectionState(), gpStateConnected);
  EXPECT_TRUE(client.sendData("still", true, true, false)) << client.gpErrorString();
  EXPECT_EQ(peer.received(), "still\r\n");
}

TEST(GenericProtocolConnection, AfterThePeerClosesNothingWorksUntilDisconnect) {
  LoopbackPeer peer("[[\"send\", \"bye\\r\\n\"], [\"close\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.connectFirstSpeaker(peer.port()));
  // The peer sends a single line, so a total of two is never reached and it is the close that ends
  // the wait.
  client.waitFor(2);
  ASSERT_EQ(client.connectionState(), gpStateClosedByPeer);
  EXPECT_FALSE(client.sendData("x", true, true, false));
  EXPECT_EQ(client.gpErrorString(), "Not Connected.");
  // With the client speaking first, gpConnect's own result tells whether the connection was made.
  client.setServerTransmitsFirst(false);
  EXPECT_FALSE(client.gpConnect("127.0.0.1", peer.port(), 30));
  EXPECT_EQ(client.gpErrorString(), "This socket is in an unknown state. Try disconnecting.");
  // The disconnect is what takes the instance out of the closed-by-peer state; after it the same
  // instance can connect again.
  EXPECT_TRUE(client.gpDisconnect());
  EXPECT_EQ(client.connectionState(), gpStateNotConnected);

  LoopbackPeer second("[[\"close\"]]");
  EXPECT_TRUE(client.gpConnect("127.0.0.1", second.port(), 30)) << client.gpErrorString();
}

TEST(GenericProtocolConnection, ARefusedPortIsReportedAtOnce) {
  for (bool serverFirst : {false, true}) {
    SCOPED_TRACE(serverFirst ? "server transmits first" : "client transmits first");
    int port = transport_test::unusedPort();
    RecordingProtocol client;
    client.setServerTransmitsFirst(serverFirst);
    client.setLineMode(true);
    auto start = Clock::now();
    int32_t number = 0;
    if (serverFirst) {
      ASSERT_TRUE(client.getWaitCount(&number));
      // With the server speaking first, gpConnect answers true even for a refused port, and the
      // refusal is reported by the wait. In the other order gpConnect itself fails.
      EXPECT_TRUE(client.gpConnect("127.0.0.1", port, 30));
      client.enterWaitLoop(number);
      client.releaseWaitCount(number);
    } else {
      EXPECT_FALSE(client.gpConnect("127.0.0.1", port, 30));
    }
    // The expected number is 61, the BSD value for a refused connection, and not Linux's 111.
    EXPECT_EQ(client.gpErrorString(),
              "There was an error connecting to '127.0.0.1:" + std::to_string(port) +
                  "'. BSD Error: Connection refused (61)");
    EXPECT_FALSE(client.timedOut());
    EXPECT_LT(secondsSince(start), 15.0) << "the refusal must not wait out the time-out";
    client.gpDisconnect();
  }
}

TEST(GenericProtocolConnection, AnUnknownHostIsNotResolved) {
  // No network of its own, and a hosts file without the name: the resolver answers at once and
  // nothing leaves the machine.
  const tbx_test::ScratchEnvironment scratch;
  // The first function prepares the namespaces and the second runs the client there. Only its
  // string comes back, so the check is made out here.
  std::string error = transport_test::runInNamespaces(
      CLONE_NEWNET | CLONE_NEWNS,
      [folder = scratch.root()] {
        tbx_test::mountFileOver(folder, "/etc/hosts", "127.0.0.1 localhost\n");
      },
      [] {
        RecordingProtocol client;
        client.gpConnect("no-such-host.invalid", 25, 5);
        return client.gpErrorString();
      });
  EXPECT_EQ(error.rfind("Could not resolve Host Name to IP Address. BSD Error: ", 0), 0u) << error;
}

TEST(GenericProtocolSending, SendsExactlyWhatItIsGivenAndShowsItInTheTranscript) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // Debug mode makes the client write a log below the scratch home, which is searched for the
  // secret at the end.
  setDebugMode(debugModeOn, ucstringFromUTF8String("Transport Test"), ucstring(), ucstring());
  LoopbackPeer peer("[[\"drain\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.gpConnect("127.0.0.1", peer.port(), 30)) << client.gpErrorString();
  // The first flag adds CR LF, so an empty text still sends two bytes; without it there is nothing
  // to send. The second flag set to false leaves the text out of the transcript, and the third set
  // to true shows it there as [CENSORED].
  EXPECT_TRUE(client.sendData("", true, true, false));
  EXPECT_FALSE(client.sendData("", false, true, false));
  EXPECT_EQ(client.gpErrorString(), "Nothing to Send.");
  EXPECT_TRUE(client.sendData("s3cr3t-password", true, true, true));
  EXPECT_TRUE(client.sendData("a\tb\rc\nd", false, true, false));
  EXPECT_TRUE(client.sendData("unlogged", true, false, false));
  client.gpDisconnect();
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());

  EXPECT_EQ(peer.received(), "\r\ns3cr3t-password\r\na\tb\rc\ndunlogged\r\n");
  // The transcript replaces control characters, a tab by ` and CR or LF by ~, so each text stays
  // on one line. The bytes sent are unchanged.
  EXPECT_EQ(client.transcript(), (stringlist{"< ", "< [CENSORED]", "< a`b~c~d"}));
  std::string log;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(scratch.home())) {
    if (entry.is_regular_file())
      log += tbx_test::readFile(entry.path());
  }
  // This check has to hold for the next one to mean anything: a log that was never written would
  // not contain the secret either.
  EXPECT_NE(log.find("< [CENSORED]"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << "the secret reached the debug log";
}

TEST(GenericProtocolSending, BufferingFlushesWhenTheNextTextWouldNotFit) {
  LoopbackPeer peer("[[\"drain\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.gpConnect("127.0.0.1", peer.port(), 30)) << client.gpErrorString();
  client.enableSendBuffering(10);
  EXPECT_TRUE(client.sendData("abc", true, true, false));
  EXPECT_EQ(client.gpSendBuffer(), "abc\r\n");
  // "abc" and its line end fill 5 of the 10 bytes. "defgh" needs 7 more, which makes 12, so the
  // buffer is sent before the new text goes in.
  EXPECT_TRUE(client.sendData("defgh", true, true, false));
  EXPECT_EQ(client.gpSendBuffer(), "defgh\r\n") << "the old content went out first";
  // Twelve bytes can never fit into ten: "defgh" is sent first, to keep the order, and then this
  // text goes out without being buffered.
  EXPECT_TRUE(client.sendData("0123456789AB", false, true, false));
  EXPECT_EQ(client.gpSendBuffer(), "") << "a text larger than the buffer goes out at once";
  EXPECT_TRUE(client.sendData("z", false, true, false));
  EXPECT_EQ(client.gpSendBuffer(), "z");
  client.enableSendBuffering(4);
  EXPECT_EQ(client.gpSendBuffer(), "") << "a smaller buffer flushes";
  EXPECT_TRUE(client.sendData("y", false, true, false));
  // The disconnect sends the buffered "y", as the peer's record shows.
  client.gpDisconnect();
  EXPECT_EQ(peer.received(), "abc\r\ndefgh\r\n0123456789ABzy");
  EXPECT_EQ(client.transcript(), (stringlist{"< abc", "< defgh", "< 0123456789AB", "< z", "< y"}));
}

TEST(GenericProtocolSending, WritingToAPeerThatHasGoneFailsWithoutASignal) {
  LoopbackPeer peer("[[\"close\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.gpConnect("127.0.0.1", peer.port(), 30)) << client.gpErrorString();
  // Gives the peer time to close before the first write.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string block(4096, 'x');
  bool failed = false;
  // A write just after the peer has closed can still succeed, because the system accepts the bytes
  // before it learns of the reset. Up to 200 tries, 10 milliseconds apart, give the error time to
  // appear. An unhandled SIGPIPE would end the test program here.
  for (int attempt = 0; attempt < 200 && !failed; ++attempt) {
    failed = !client.sendData(block, true, false, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(client.gpErrorString().rfind("There was an error sending the data.  BSD Error: ", 0),
            0u)
      << client.gpErrorString();
}

TEST(GenericProtocolLines, AnEndlessLineIsRefusedWithBoundedMemory) {
  LoopbackPeer peer("[[\"flood\", 100], [\"close\"]]");
  RecordingProtocol client;
  ASSERT_TRUE(client.connectFirstSpeaker(peer.port()));
  // The peak never falls, so the difference between the two readings is how far the wait pushed it
  // up. The limit is 40 MiB, written in KiB.
  uint64_t before = tbx_test::peakResidentKiB();
  client.waitFor(1);
  uint64_t after = tbx_test::peakResidentKiB();
  EXPECT_EQ(client.gpErrorString(), "The server's reply was longer than 65536 bytes.");
  EXPECT_TRUE(client.received.empty());
  EXPECT_LT(after - before, 40 * 1024) << "memory grew with the line";
  // After refusing the line, the client no longer accepts data to send.
  EXPECT_FALSE(client.sendData("x", true, true, false));
  client.gpDisconnect();
}

} // namespace
