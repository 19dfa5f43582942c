// The libcurl SMTP session against scripted peers: the bytes the server receives, the replies that
// become the error text, the status window's pumping and Cancel, the writer's own errors, the
// probe's failures, the transcript's censoring and the name announced in EHLO.
#include <gtest/gtest.h>
#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/transport/CURLSMTPCallbacks.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "mailplugin/transport/StatusWindowCalls.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using transport_test::LoopbackPeer;
using transport_test::runCommand;
using transport_test::runInNamespaces;
using transport_test::unusedPort;

std::string utf8(const ucstring &text) {
  return ucstringToUTF8String(text);
}

// A writer that hands out the given lines (with their CR LF flag), then its end marker, or stops
// early with an error of its own.
class ScriptedLines final : public MessageLineSource {
public:
  // A script entry gets CR LF added unless addCRLF is false. An entry that carries its own line
  // ends sets it false, so the flag shows whether the session adds bytes of its own.
  struct Line {
    std::string text;
    bool addCRLF = true;
  };
  // The error given here stays hidden until the end marker has been handed out, so a test can have
  // every line sent first and the failure appear after them.
  explicit ScriptedLines(std::vector<Line> lines, std::string errorAfterLines = {})
      : lines_(std::move(lines)), error_(std::move(errorAfterLines)) {}

  // Each call counts, the one for the end marker included, so 95 lines read to the end make 96
  // calls. The marker is the text "." and looks the same as a scripted line of one dot.
  std::string getLine(bool *addCRLF) override {
    ++calls;
    *addCRLF = true;
    if (next_ < lines_.size()) {
      *addCRLF = lines_[next_].addCRLF;
      return lines_[next_++].text;
    }
    ended_ = true;
    return ".";
  }
  // Becomes true once the last scripted line is taken, before the marker is asked for. A reader
  // must ask this ahead of getLine to tell a "." in the message from the "." that ends it.
  bool atEnd() const override { return next_ >= lines_.size(); }
  // Empty until getLine has returned the end marker, so a reader that looks for the error too
  // early sees none.
  ucstring writeError() const override {
    return ended_ ? ucstringFromUTF8String(error_) : ucstring();
  }
  // The percentage is whole-number division: 10 of 95 lines give 1000 / 95 = 10. An empty script
  // answers 0 and so avoids dividing by zero.
  void getStatus(ucstring *detail, short *percent) const override {
    *detail = ucstringFromUTF8String("line " + std::to_string(next_));
    *percent = static_cast<short>(lines_.empty() ? 0 : next_ * 100 / lines_.size());
  }

  int calls = 0;

private:
  std::vector<Line> lines_;
  std::string error_;
  size_t next_ = 0;
  bool ended_ = false;
};

std::vector<ScriptedLines::Line> numberedLines(int count) {
  std::vector<ScriptedLines::Line> lines;
  for (int index = 1; index <= count; ++index)
    lines.push_back({"line " + std::to_string(index)});
  return lines;
}

// A status window that records what sending asks of it, and can press Cancel at a pump.
class RecordingWindow final : public StatusWindowCalls {
public:
  bool open = true;
  bool cancelButton = false;
  bool isCancelled = false;
  int cancelAtPump = 0; // 0: never
  int pumps = 0;
  int begins = 0;
  int ends = 0;
  int enables = 0;
  int disables = 0;
  std::vector<std::string> statusTexts;

  bool isOpen() const override { return open; }
  bool cancelled() const override { return isCancelled; }
  void updateStatus(const ucstring &text, const ucstring &, signed char) override {
    statusTexts.push_back(utf8(text));
  }
  void beginModal() override { ++begins; }
  // The count goes up before the comparison, so the first pump is number 1 and a cancelAtPump of 0
  // never matches. The press only sets a flag; the session has to ask cancelled() to learn of it.
  void runModal() override {
    if (++pumps == cancelAtPump)
      isCancelled = true;
  }
  void endModal() override { ++ends; }
  // A closed window reports the button as disabled whatever cancelButton holds.
  bool cancelButtonEnabled() const override { return open && cancelButton; }
  // Enabling also forgets an earlier Cancel, so a press left from before cannot end the next
  // transfer. A caller that finds the button already enabled and skips this call keeps the old
  // flag.
  void enableCancelButton() override {
    ++enables;
    cancelButton = true;
    isCancelled = false;
  }
  void disableCancelButton(bool clearCancelled) override {
    ++disables;
    cancelButton = false;
    if (clearCancelled)
      isCancelled = false;
  }
  ucstring customTitle() const override { return ucstring(); }
  void setCustomTitle(const ucstring &) override {}
  void showResultDialog(const ucstring &) override {}
};

// A peer that accepts one message and then the closing QUIT.
std::string acceptingDialogue() {
  // The four "line" steps before the data take EHLO, MAIL FROM, RCPT TO and DATA, and the last one
  // takes QUIT. The raw string keeps \r\n as written escapes instead of turning them into control
  // bytes here.
  return R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
             ["line"], ["send", "250 OK\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
             ["send", "354 Go ahead\r\n"], ["data"], ["send", "250 Queued\r\n"], ["line"],
             ["send", "221 Bye\r\n"], ["close"]])";
}

class CURLSMTPSessionTest : public ::testing::Test {
protected:
  // Tests install the address of a window on their own stack. Clearing the pointer keeps a later
  // test from sending through a window that no longer exists.
  void TearDown() override { installStatusWindowCalls(nullptr); }

  // The two-second time-out bounds the cases in which the peer stays silent, and domainName is the
  // name the server then sees in EHLO.
  CURLSessionOptions optionsFor(int port) {
    CURLSessionOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.envelopeSender = "sender@example.org";
    options.timeoutSeconds = 2;
    options.domainName = "client.test";
    return options;
  }

  // Opens the session and sends one message to one recipient, leaving the connection open;
  // closeHandle must follow where the test needs the QUIT. An empty text means success. The
  // opening is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  ucstring transfer(int port, MessageLineSource &lines) {
    CURLSessionOptions options = optionsFor(port);
    EXPECT_EQ(utf8(openCURLSession(&session_, &options)), "");
    return transferMessage(&session_, lines, "sender@example.org", {"to@example.org"});
  }

  // Closes the connection the way a session does, so that the peer sees the QUIT.
  void closeHandle() { closeCURLSession(&session_); }

  // What the server received from DATA's end of line onwards.
  static std::string afterData(const std::string &received) {
    // The 6 skips the characters of "DATA\r\n", so the result starts with the first byte of the
    // message. If the server never got DATA the result is empty.
    const size_t data = received.find("DATA\r\n");
    return data == std::string::npos ? std::string() : received.substr(data + 6);
  }

  // Members are destroyed in reverse order, so the scratch environment declared first still stands
  // while session_ is torn down.
  tbx_test::ScratchEnvironment scratch_{"UTC"};
  PluginSessionState session_;
};

// The argument of AUTH is hidden while the mechanism's name stays readable. The spacing before the
// name is kept, but the run of spaces before the argument becomes one. Without an argument nothing
// is replaced. "AUTHOR x y" shows that AUTH must be a whole word, and the lower-case row that its
// case does not matter.
TEST(CURLSMTPCensoring, SecretsNeverReachTheTranscript) {
  struct Case {
    const char *line;
    // True when the line answers a server's challenge. Such a line has no keyword to recognise it
    // by, so all of it is replaced, even when it is empty.
    bool answersChallenge;
    const char *shown;
  } cases[] = {
      {"AUTH PLAIN AHVzZXIAc2VjcmV0", false, "AUTH PLAIN [CENSORED]"},
      {"auth login dXNlcg==", false, "auth login [CENSORED]"},
      {"AUTH LOGIN", false, "AUTH LOGIN"},
      {"AUTH CRAM-MD5", false, "AUTH CRAM-MD5"},
      {"AUTH  PLAIN   token", false, "AUTH  PLAIN [CENSORED]"},
      {"dXNlciBmMDBk", true, "[CENSORED]"},
      {"", true, "[CENSORED]"},
      {"MAIL FROM:<a@example.org>", false, "MAIL FROM:<a@example.org>"},
      {"AUTHOR x y", false, "AUTHOR x y"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(censoredCommandLine(c.line, c.answersChallenge), c.shown) << c.line;
}

// TLS begun after connecting shares the plain smtp scheme, since the connection starts
// unencrypted; TLS from the first byte needs smtps. An empty domain leaves out the slash as well
// as the path.
TEST(CURLSMTPURL, ThePathIsTheNameAnnouncedInEHLO) {
  struct Case {
    SMTPTLSType tls;
    const char *domain;
    const char *url;
  } cases[] = {
      {smtpTLSNone, "", "smtp://mail.test"},
      {smtpTLSAfterConnect, "", "smtp://mail.test"},
      {smtpTLSBeforeConnect, "", "smtps://mail.test"},
      {smtpTLSNone, "client.test", "smtp://mail.test/client.test"},
      {smtpTLSBeforeConnect, "client.test", "smtps://mail.test/client.test"},
  };
  for (const Case &c : cases) {
    CURLSessionOptions options;
    options.host = "mail.test";
    options.tlsType = c.tls;
    options.domainName = c.domain;
    EXPECT_EQ(curlSessionURL(options), c.url);
  }
}

// A bare IPv6 address needs brackets, or its colons would read as the start of a port. The %
// before a zone becomes %25, as a URL requires. A host already in brackets, one with a port, and
// "::1::2", which is no valid address because it shortens twice, pass through unchanged.
TEST(CURLSMTPURL, AnIPv6AddressIsBracketedAndEveryOtherHostKeptAsGiven) {
  struct Case {
    const char *host;
    const char *url;
  } cases[] = {
      {"::1", "smtp://[::1]/client.test"},
      {"2001:db8::25", "smtp://[2001:db8::25]/client.test"},
      {"::ffff:192.0.2.1", "smtp://[::ffff:192.0.2.1]/client.test"},
      {"fe80::1%eth0", "smtp://[fe80::1%25eth0]/client.test"},
      {"[::1]", "smtp://[::1]/client.test"},
      {"192.0.2.1", "smtp://192.0.2.1/client.test"},
      {"mail.test", "smtp://mail.test/client.test"},
      {"mail.test:587", "smtp://mail.test:587/client.test"},
      {"::1::2", "smtp://::1::2/client.test"},
  };
  for (const Case &c : cases) {
    CURLSessionOptions options;
    options.host = c.host;
    options.domainName = "client.test";
    EXPECT_EQ(curlSessionURL(options), c.url) << c.host;
  }
}

TEST(CURLSMTPURL, UseIPOnlyAnnouncesTheMachinesAddressOrNothing) {
  // The domain name is set as well, to show that useIPOnly overrides it: "ignored.test" must
  // appear in neither result.
  auto urls = [] {
    CURLSessionOptions options;
    options.host = "mail.test";
    options.useIPOnly = true;
    options.domainName = "ignored.test";
    return curlSessionURL(options);
  };
  // A new network namespace has no interface but loopback, so the bridge's address is the one that
  // can be announced, whatever the machine itself has. It appears in square brackets, the form
  // SMTP uses for an address in place of a name.
  EXPECT_EQ(runInNamespaces(
                CLONE_NEWNET,
                [] {
                  runCommand("ip link set lo up && ip link add tbx0 type bridge && "
                             "ip addr add 198.51.100.9/24 dev tbx0 && ip link set tbx0 up");
                },
                urls),
            "smtp://mail.test/[198.51.100.9]");
  EXPECT_EQ(runInNamespaces(
                CLONE_NEWNET, [] { runCommand("ip link set lo up"); }, urls),
            "smtp://mail.test");
}

TEST_F(CURLSMTPSessionTest, TheServerReceivesExactlyTheWritersLines) {
  // Longer than the 65536-byte buffer used below for the read callback, so this line has to be
  // split over several reads without gaining or losing a byte.
  const std::string longLine(200000, 'a');
  // The script covers an empty line, a line of one dot that equals the writer's end marker, a line
  // that merely starts with a dot, and an entry with its own line ends that must get no further CR
  // LF.
  ScriptedLines lines({{"Subject: exact"},
                       {""},
                       {"first"},
                       {"."},
                       {".leading dot"},
                       {longLine},
                       {"own\r\nline ends\r\n", false},
                       {"last"}});
  LoopbackPeer peer(acceptingDialogue());
  EXPECT_EQ(utf8(transfer(peer.port(), lines)), "");
  // Closing comes before received() is read, because the expected bytes include the QUIT.
  closeHandle();
  // libcurl doubles a leading dot and ends the data; nothing else changes.
  EXPECT_EQ(afterData(peer.received()), "Subject: exact\r\n\r\nfirst\r\n..\r\n..leading dot\r\n" +
                                            longLine +
                                            "\r\nown\r\nline ends\r\nlast\r\n.\r\nQUIT\r\n");
  // The whole message was handed over before libcurl ended the data and the server took it.
  std::string transcript;
  // Joining the entries into one text lets a single search check their order as well as their
  // presence.
  for (const ucstring &line : session_.transcript)
    transcript += utf8(line) + "\n";
  EXPECT_NE(transcript.find("< DATA\n> 354 Go ahead\n< Sent Email Content\n> 250 Queued\n"),
            std::string::npos)
      << transcript;
}

TEST_F(CURLSMTPSessionTest, AnOpenWindowIsPumpedOnEveryTenthLineAndLeftIdle) {
  RecordingWindow window;
  installStatusWindowCalls(&window);
  // The 95 lines and the end marker make 96 calls, which hold nine full tens: pumps fall at calls
  // 10, 20 and so on to 90. Each pump sets one status text, and the closing "Idle." makes ten.
  ScriptedLines lines(numberedLines(95));
  LoopbackPeer peer(acceptingDialogue());
  EXPECT_EQ(utf8(transfer(peer.port(), lines)), "");
  closeHandle();
  EXPECT_EQ(lines.calls, 96);
  EXPECT_EQ(window.pumps, 9);
  // This must stop the test on failure, since the loop and back() below rely on the texts being
  // there.
  ASSERT_EQ(window.statusTexts.size(), 10u);
  for (size_t index = 0; index < 9; ++index)
    EXPECT_EQ(window.statusTexts[index], "Sending Email Data...");
  EXPECT_EQ(window.statusTexts.back(), "Idle.");
  EXPECT_EQ(window.begins, 1);
  EXPECT_EQ(window.ends, 1);
  // The button starts disabled, so the session enables it once and must put it back once. The
  // Cancel test starts with it enabled and expects neither call.
  EXPECT_EQ(window.enables, 1);
  EXPECT_EQ(window.disables, 1);
}

TEST_F(CURLSMTPSessionTest, AClosedWindowIsNeverTouched) {
  RecordingWindow window;
  window.open = false;
  installStatusWindowCalls(&window);
  ScriptedLines lines(numberedLines(95));
  LoopbackPeer peer(acceptingDialogue());
  EXPECT_EQ(utf8(transfer(peer.port(), lines)), "");
  // No counter can fall below zero, so a sum of 0 proves that each of them is 0.
  EXPECT_EQ(window.pumps + window.begins + window.ends + window.enables + window.disables, 0);
  EXPECT_TRUE(window.statusTexts.empty());
}

TEST_F(CURLSMTPSessionTest, CancelAtAPumpEndsTheTransferUndelivered) {
  // A scratch environment of this test's own is set up before debug mode goes on, since the log
  // written from then on is searched at the end.
  tbx_test::ScratchEnvironment debugHome{"UTC"};
  setDebugMode(debugModeOn, ucstringFromUTF8String("Mailvane Plus"), ucstring(), ucstring());
  RecordingWindow window;
  // With the button already enabled the session has no reason to enable it, so it also leaves it
  // alone afterwards; the counts of 0 below check this.
  window.cancelButton = true;
  window.cancelAtPump = 1;
  installStatusWindowCalls(&window);
  ScriptedLines lines(numberedLines(95));
  // No reply is scripted after 354, so the error text can list nothing later than "354 Go ahead".
  LoopbackPeer peer(R"([["send", "220 mail.test ready\r\n"], ["line"],
      ["send", "250 mail.test\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
      ["send", "250 OK\r\n"], ["line"], ["send", "354 Go ahead\r\n"], ["drain"]])");
  const std::string result = utf8(transfer(peer.port(), lines));
  // The folder's name is read while debug mode is still on, before the next call resets the
  // settings with empty names. Switching it off here keeps later tests from logging.
  const std::string logFolder = utf8(debugLogFolderName());
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  closeHandle();
  EXPECT_EQ(result, "Error sending email; Server response: 220 mail.test ready\r250 "
                    "mail.test\r250 OK\r250 OK\r354 Go ahead");
  // The cancelled call takes no line: nineteen lines were handed over.
  EXPECT_EQ(lines.calls, 19);
  EXPECT_EQ(window.statusTexts.back(), "Idle.");
  EXPECT_EQ(window.enables, 0);
  EXPECT_EQ(window.disables, 0);
  const std::string received = afterData(peer.received());
  // Without the line holding a single dot the server has no complete message, so it cannot deliver
  // the part it received.
  EXPECT_EQ(received.find("\r\n.\r\n"), std::string::npos) << received;
  // grep leaves with 0 only if it found a match. 42 is libcurl's code for a transfer aborted by a
  // callback, which shows that the transfer ended through Cancel and not through a network
  // failure.
  const tbx_test::PeerResult logged =
      tbx_test::runPeer({"grep", "-rh", "cURL error code: 42", logFolder});
  EXPECT_EQ(logged.exitCode, 0) << "no error code in the debug log at " << logFolder;
}

// The writer reports its error only at the end marker, after all three lines were handed over. The
// abort must therefore come in place of the end of data, and the user sees the writer's text
// alone, without the server's replies.
TEST_F(CURLSMTPSessionTest, TheWritersOwnErrorAbortsTheTransfer) {
  ScriptedLines lines(numberedLines(3), "Attachment does not exist: /gone.pdf");
  LoopbackPeer peer(R"([["send", "220 mail.test ready\r\n"], ["line"],
      ["send", "250 mail.test\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
      ["send", "250 OK\r\n"], ["line"], ["send", "354 Go ahead\r\n"], ["drain"]])");
  EXPECT_EQ(utf8(transfer(peer.port(), lines)), "Attachment does not exist: /gone.pdf");
  closeHandle();
  const std::string received = afterData(peer.received());
  EXPECT_EQ(received.find("\r\n.\r\n"), std::string::npos) << received;
  // The last line did reach the server, so the missing end of data is due to the abort and not to
  // an early stop.
  EXPECT_NE(received.find("line 3\r\n"), std::string::npos);
}

// The read callback fills libcurl's buffer with as many lines as fit, splitting a line across
// calls where it must, and answers 0 (the end) or an abort only once everything before the end
// marker has been handed over.
TEST(CURLSMTPReadCallback, FillsTheBufferAcrossLinesAndEndsAfterTheLastByte) {
  struct Case {
    const char *name;
    size_t room;
    std::string writeError;
  };
  const Case cases[] = {{"libcurl's usual buffer", 65536, ""},
                        {"a buffer smaller than a line", 7, ""},
                        {"the writer fails at its end", 65536, "Attachment does not exist: /x"},
                        {"a small buffer and a failing writer", 7, "Attachment does not exist"}};
  std::vector<ScriptedLines::Line> script = numberedLines(5000);
  // Larger than either buffer, so one line spans several calls even at the usual size.
  script.push_back({std::string(100000, 'b')});
  script.push_back({"own\r\n", false});
  // Contributes no bytes at all. The callback has to go on to the next line, because returning 0
  // here would tell libcurl that the message is finished.
  script.push_back({"", false});
  // The last line equals the end marker, so stopping at the text "." would lose three bytes. The
  // callback hands the dot over undoubled; doubling is left to libcurl.
  script.push_back({"."});
  std::string expected;
  for (const ScriptedLines::Line &line : script)
    expected += line.text + (line.addCRLF ? "\r\n" : "");

  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    // Session, script and upload are new for each case, since the upload carries over what is left
    // of a split line from call to call.
    PluginSessionState session;
    ScriptedLines lines(script, test.writeError);
    CURLUpload upload;
    upload.session = &session;
    upload.source = &lines;
    std::string handedOver;
    std::vector<char> buffer(test.room);
    size_t calls = 0;
    size_t last = 0;
    for (;;) {
      // The arguments follow libcurl's read callback: buffer, item size, item count and the user
      // pointer. With an item size of 1 the count is the room in bytes.
      last = curlSendData(buffer.data(), 1, buffer.size(), &upload);
      ++calls;
      if (last == 0 || last == CURL_READFUNC_ABORT)
        break;
      ASSERT_LE(last, buffer.size());
      // Every call but the last hands over a full buffer.
      if (handedOver.size() + last < expected.size()) {
        EXPECT_EQ(last, buffer.size());
      }
      handedOver.append(buffer.data(), last);
    }
    EXPECT_EQ(handedOver, expected);
    // The division rounds up, and the extra call is the one that answers 0 or abort. The script is
    // 153903 bytes: with 65536 bytes of room that is 3 + 1 = 4 calls, with 7 bytes 21987 + 1 =
    // 21988.
    EXPECT_EQ(calls, (expected.size() + test.room - 1) / test.room + 1);
    // The note that the content was sent belongs to a clean end alone; a failed writer must not
    // leave it in the transcript.
    if (test.writeError.empty()) {
      EXPECT_EQ(last, 0u);
      ASSERT_EQ(session.transcript.size(), 1u);
      EXPECT_EQ(utf8(session.transcript[0]), "< Sent Email Content");
    } else {
      EXPECT_EQ(last, static_cast<size_t>(CURL_READFUNC_ABORT));
      // The return value can only say "abort", so the writer's text is kept in the upload for the
      // error message.
      EXPECT_EQ(utf8(upload.writeError), test.writeError);
      EXPECT_TRUE(session.transcript.empty());
    }
  }
}

// Each reply line stands on its own in the text, so "250-mail.test" and "250 8BITMIME" are two
// entries. After a refused sender or recipient the goodbye is part of the text. After a refused
// message the text ends with the 554 reply, as the QUIT goes out later, on closing. If the end of
// data was sent but never answered, the replies are replaced by a text of its own.
TEST_F(CURLSMTPSessionTest, RefusalsBecomeTheServersReplyLinesJoinedWithCR) {
  struct Case {
    const char *name;
    std::string dialogue;
    const char *result;
  } cases[] = {
      {"refused recipient",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
           ["line"], ["send", "250 OK\r\n"], ["line"],
           ["send", "550 5.1.1 No such user\r\n"], ["line"], ["send", "221 Bye\r\n"],
           ["close"]])",
       "Error sending email; Server response: 220 mail.test ready\r250 mail.test\r250 "
       "OK\r550 5.1.1 No such user\r221 Bye"},
      {"4xx to MAIL FROM",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
           ["line"], ["send", "451 4.3.0 Try again later\r\n"], ["line"],
           ["send", "221 Bye\r\n"], ["close"]])",
       "Error sending email; Server response: 220 mail.test ready\r250 mail.test\r451 4.3.0 "
       "Try again later\r221 Bye"},
      {"5xx after the data",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250-mail.test\r\n"],
           ["send", "250 8BITMIME\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
           ["send", "250 OK\r\n"], ["line"], ["send", "354 Go ahead\r\n"], ["data"],
           ["send", "554 5.6.0 Message rejected\r\n"], ["line"], ["send", "221 Bye\r\n"],
           ["close"]])",
       "Error sending email; Server response: 220 mail.test ready\r250-mail.test\r250 "
       "8BITMIME\r250 OK\r250 OK\r354 Go ahead\r554 5.6.0 Message rejected"},
      {"dropped connection",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
           ["line"], ["send", "250 OK\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
           ["send", "354 Go ahead\r\n"], ["receive", 10], ["close"]])",
       "Error sending email; Server response: 220 mail.test ready\r250 mail.test\r250 "
       "OK\r250 OK\r354 Go ahead"},
      // The message went out whole: the server's silence is about the message, not the
      // connection, and the words say the message may or may not be delivered.
      {"no answer to the end of data",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
           ["line"], ["send", "250 OK\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
           ["send", "354 Go ahead\r\n"], ["data"], ["hold"]])",
       "Error sending email; The server took the message but did not confirm it in time, so it "
       "may or may not deliver it."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The writer and the peer are new for each case while session_ is shared, so every round has
    // to close the handle before the next one opens it again.
    ScriptedLines lines(numberedLines(5));
    LoopbackPeer peer(c.dialogue);
    EXPECT_EQ(utf8(transfer(peer.port(), lines)), c.result);
    closeHandle();
  }
}

TEST_F(CURLSMTPSessionTest, TheProbeReportsLibcurlsText) {
  struct Case {
    const char *name;
    std::string dialogue; // empty: nothing listens
    SMTPTLSType tls;
    // Only a fragment of libcurl's text, as the full wording holds details such as the port
    // number.
    const char *reason;
  } cases[] = {
      {"nothing listening", "", smtpTLSNone, "Failed to connect to 127.0.0.1 port"},
      // The connect time-out and the response time-out are one length: either may end it.
      {"a server that never greets", R"([["hold"]])", smtpTLSNone, "time"},
      {"STARTTLS asked of a server without it",
       R"([["send", "220 mail.test ready\r\n"], ["line"], ["send", "250 mail.test\r\n"],
           ["line"], ["send", "221 Bye\r\n"], ["close"]])",
       smtpTLSAfterConnect, "STARTTLS"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The peer is held by pointer because the first case has none; the port then stays the unused
    // one, and connecting to it is refused.
    std::unique_ptr<LoopbackPeer> peer;
    int port = unusedPort();
    if (!c.dialogue.empty()) {
      peer = std::make_unique<LoopbackPeer>(c.dialogue);
      port = peer->port();
    }
    CURLSessionOptions options = optionsFor(port);
    options.tlsType = c.tls;
    // Opening succeeds even where nothing listens: the connection is first attempted by the probe,
    // which is where the failure must show up.
    ASSERT_EQ(utf8(openCURLSession(&session_, &options)), "");
    const std::string result = utf8(probeCURLConnection(&session_));
    // rfind with position 0 can match at the very start alone, so this checks the prefix.
    EXPECT_EQ(result.rfind("Error connecting to SMTP Server: ", 0), 0u) << result;
    EXPECT_NE(result.find(c.reason), std::string::npos) << result;
    closeHandle();
  }
}

TEST_F(CURLSMTPSessionTest, TheProbeSendsRSETAndLeavesTheHandleReadyToSend) {
  // One script serves both the probe and the message: the third reply answers RSET, and the rest
  // is an ordinary delivery on the same connection.
  LoopbackPeer peer(R"([["send", "220 mail.test ready\r\n"], ["line"],
      ["send", "250 mail.test\r\n"], ["line"], ["send", "250 Reset\r\n"], ["line"],
      ["send", "250 OK\r\n"], ["line"], ["send", "250 OK\r\n"], ["line"],
      ["send", "354 Go ahead\r\n"], ["data"], ["send", "250 Queued\r\n"], ["line"],
      ["send", "221 Bye\r\n"], ["close"]])");
  CURLSessionOptions options = optionsFor(peer.port());
  ASSERT_EQ(utf8(openCURLSession(&session_, &options)), "");
  EXPECT_EQ(utf8(probeCURLConnection(&session_)), "");
  ScriptedLines lines(numberedLines(2));
  // transferMessage is called directly, because the transfer helper would open the session a
  // second time.
  EXPECT_EQ(utf8(transferMessage(&session_, lines, "sender@example.org", {"to@example.org"})), "");
  closeHandle();
  // EHLO appears once, so the message used the connection the probe had made, and RSET is the only
  // command the probe added.
  EXPECT_EQ(peer.received(), "EHLO client.test\r\nRSET\r\nMAIL FROM:<sender@example.org>\r\n"
                             "RCPT TO:<to@example.org>\r\nDATA\r\nline 1\r\nline 2\r\n.\r\n"
                             "QUIT\r\n");
}

} // namespace
