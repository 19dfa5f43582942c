// The own SMTP client against a scripted peer on 127.0.0.1 that gives exact replies: reply
// parsing, the greeting, the commands, refused command lines and the status it publishes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "LoopbackPeer.h"
#include "SMTPScript.h"
#include "mailplugin/text/ucstring.h"
#include "mailplugin/transport/SMTPProtocol.h"
#include "mailplugin/transport/StatusWindowCalls.h"
#include "tests/support/PeakMemory.h"

namespace {

using namespace transport_test;

// Drives SMTPProtocol through greetings, commands and broken replies, with a peer that plays fixed
// actions in order. ScriptedSession connects and greets first, after which a test's commands use
// up the remaining replies in turn. The send methods return their error as text, where empty means
// success, and the tests also read the client's state and the bytes the peer captured, once the
// client has closed the connection. Port 25 is tested with a listener in a network namespace, and
// status updates with a window installed for the process.
const std::string kGreeting = "220 peer.test ready\r\n";

// A client connected with HELO to a peer that then plays the rest of the script.
struct ScriptedSession {
  // A failed greeting is stored in connected instead of thrown, so a test must check it before
  // sending commands. The client has neither login nor TLS set, which is why it greets with HELO
  // and needs just one reply.
  explicit ScriptedSession(std::initializer_list<std::string> rest) : peer(scriptWith(rest)) {
    connected = client.connect("127.0.0.1", peer.port(), 10);
  }
  static std::string scriptWith(std::initializer_list<std::string> rest) {
    std::string actions = sendAction(kGreeting) + "," + answerAction("250 peer.test\r\n");
    for (const std::string &action : rest)
      actions += "," + action;
    return "[" + actions + "]";
  }
  // peer is declared before client: it has to exist when connect asks for its port, and as members
  // are destroyed in reverse order, the client goes before the peer is stopped.
  LoopbackPeer peer;
  SMTPProtocol client;
  bool connected = false;
};

// What RSET must yield for one raw reply. The command succeeds on 250, for which error is empty; a
// reply without a readable code gives code -1 and no lines.
struct ReplyCase {
  const char *name;
  std::string reply;
  int32_t code;
  stringlist lines;
  std::string error;
};

TEST(SMTPProtocolReplies, CodesAndLinesAreReadAsTheServerSentThem) {
  const std::string noCode = "There was an error waiting for a response to the RSET command: SMTP "
                             "Server did not respond with a status code.";
  const ReplyCase cases[] = {
      {"code and word",
       "220 hello\r\n",
       220,
       {"hello"},
       "SMTP Server Error from RSET command: hello"},
      {"code alone", "250\r\n", 250, {""}, ""},
      {"two digits", "25\r\n", -1, {}, noCode},
      {"letters", "hello there\r\n", -1, {}, noCode},
      // The blank belongs to the code; "x" is the separator.
      {"two digits and a blank", "25 x\r\n", 25, {""}, "SMTP Server Error from RSET command: "},
      {"other separator", "250;x\r\n", 250, {"x"}, ""},
  };
  for (const ReplyCase &test : cases) {
    SCOPED_TRACE(test.name);
    ScriptedSession session({answerAction(test.reply), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRSETCommand(), test.error);
    EXPECT_EQ(session.client.lastStatusCode(), test.code);
    EXPECT_EQ(session.client.lastResponse(), test.lines);
  }
}

// The pauses make the lines arrive separately, so the client must go on reading after 250- and
// stop at the line with a blank after the code. lastResponse then holds the texts without codes,
// while the transcript keeps each line whole.
TEST(SMTPProtocolReplies, AMultiLineReplyEndsOnlyWithItsLastLine) {
  ScriptedSession session({lineAction(), sendAction("250-first\r\n"), sleepAction(0.3),
                           sendAction("250-second\r\n"), sleepAction(0.3),
                           sendAction("250 last\r\n"), drainAction()});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  EXPECT_EQ(session.client.sendRSETCommand(), "");
  EXPECT_EQ(session.client.lastStatusCode(), 250);
  EXPECT_EQ(session.client.lastResponse(), (stringlist{"first", "second", "last"}));
  EXPECT_EQ(session.client.transcript(),
            (stringlist{"> 220 peer.test ready", "< HELO [127.0.0.1]", "> 250 peer.test", "< RSET",
                        "> 250-first", "> 250-second", "> 250 last"}));
}

// Servers that never finish a reply, or finish it too slowly: each fails within its time-out of
// three seconds, keeping a bounded reply and bounded memory.
TEST(SMTPProtocolReplies, EndlessAndDrippingRepliesAreCutOff) {
  const std::string greetedAndHELO =
      sendAction(kGreeting) + "," + answerAction("250 peer.test\r\n") + "," + lineAction() + ",";
  const std::string rsetWait = "There was an error waiting for a response to the RSET command: ";
  // Short lines meet this limit first: a line of 250-more is 10 bytes with its line end, so 1000
  // of them are 10000 bytes, far below the byte limit.
  const std::string tooManyLines = "The server's reply had more than 1000 lines.";
  // Long lines meet this limit first: each is 4 + 500 + 2 = 506 bytes, so 65536 bytes are passed
  // within the 130th line, well before 1000 lines. It also bounds a line without an end, which a
  // count of lines would not.
  const std::string tooLong = "The server's reply was longer than 65536 bytes.";
  // A line every 0.2 seconds makes about 15 in three seconds, so neither limit is reached, and no
  // single wait is long. The time-out therefore has to cover the whole reply and may not start
  // again with each line.
  const std::string overdue = "Timed out waiting for operation to complete. BSD Error:";
  const struct {
    const char *name;
    std::string actions;
    SMTPTLSType tls;
    std::string error;
  } cases[] = {
      {"endless multi-line reply", greetedAndHELO + endlessAction("250-more\r\n"), smtpTLSNone,
       rsetWait + tooManyLines},
      {"long lines", greetedAndHELO + endlessAction("250-" + std::string(500, 'x') + "\r\n"),
       smtpTLSNone, rsetWait + tooLong},
      {"one endless line", greetedAndHELO + sendAction("250-") + "," + endlessAction("x"),
       smtpTLSNone, rsetWait + tooLong},
      {"dripping reply", greetedAndHELO + dripAction("250-still here\r\n", 0.2), smtpTLSNone,
       "Timed out waiting for a response to the RSET command. Error: " + overdue},
      {"endless greeting", endlessAction("220-hello\r\n"), smtpTLSNone,
       "There was an error waiting for the SMTP server greeting: " + tooManyLines},
      {"dripping greeting", dripAction("220-hello\r\n", 0.2), smtpTLSNone,
       "Timed out waiting for SMTP server greeting. Error: " + overdue},
      // A TLS record header announcing 16 KB, whose bytes then come one at a time.
      {"dripping TLS handshake",
       sendAction(std::string("\x16\x03\x03\x40\x00", 5)) + "," +
           dripAction(std::string(1, '\0'), 0.2),
       smtpTLSBeforeConnect,
       "There was an error negotiating secure port TLS: TLS Handshake failed: Timed out waiting "
       "for the TLS handshake to complete."},
  };
  // The peak can only rise, so it is read before the cases and compared once after them; the bound
  // of 32 * 1024 KiB is 32 MiB for all the cases together.
  const uint64_t peakBefore = tbx_test::peakResidentKiB();
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    LoopbackPeer peer("[" + test.actions + "]");
    SMTPProtocol client;
    client.setTLSType(test.tls);
    const bool connected = client.connect("127.0.0.1", peer.port(), 3);
    // The cases fail at different points: a bad greeting or handshake ends connect, while the
    // others connect and fail in RSET. Either way one text is compared, by its beginning, because
    // a system error may follow.
    const std::string error = connected ? client.sendRSETCommand() : client.gpErrorString();
    EXPECT_EQ(error.substr(0, test.error.size()), test.error) << error;
    EXPECT_LE(client.lastResponse().size(), kGenericProtocolMaximumReplyLines);
    EXPECT_LE(client.gpReceiveBuffer().size(), kGenericProtocolMaximumReplyBytes);
  }
  EXPECT_LT(tbx_test::peakResidentKiB() - peakBefore, 32u * 1024) << "memory grew with a reply";
}

// The code is read from the first three characters, which are cut off on success while the
// separator stays: "25 x" gives 25 and leaves "x", because the blank was the third character. With
// -1, as for "25" or "2..", the line is left untouched.
TEST(SMTPProtocolReplies, StatusCodesOfLines) {
  const std::pair<std::string, int32_t> cases[] = {
      {"220 hello", 220}, {"250", 250}, {"25", -1},  {"", -1},    {"abc", -1},
      {"25 x", 25},       {"   ", 0},   {"2.5x", 2}, {"2..", -1}, {"-12", -1},
  };
  for (const auto &[line, code] : cases) {
    std::string text = line;
    EXPECT_EQ(SMTPProtocol::extractStatusCode(&text), code) << line;
    // A code of 0 or more implies at least three characters, so substr(3) cannot throw here; for
    // "250" it gives an empty text.
    EXPECT_EQ(text, code < 0 ? line : line.substr(3)) << line;
  }
}

// Without a closing bracket the address runs to the end of the text. A text without brackets comes
// back unchanged, blanks included, so a caller that needs it trimmed must do that itself.
TEST(SMTPProtocolReplies, CleanAddressesAreTakenFromTheirBrackets) {
  EXPECT_EQ(SMTPProtocol::extractCleanEmailAddress("Ann <ann@example.com>"), "ann@example.com");
  EXPECT_EQ(SMTPProtocol::extractCleanEmailAddress("<ann@example.com"), "ann@example.com");
  EXPECT_EQ(SMTPProtocol::extractCleanEmailAddress(" ann@example.com "), " ann@example.com ");
  EXPECT_EQ(SMTPProtocol::extractCleanEmailAddress(""), "");
}

// The address checked or logged in with is the one mail to the text would go to, whatever its
// display name or comments hold.
TEST(SMTPProtocolReplies, BracketsInsideANameOrACommentAreNotTheAddress) {
  // A bracket inside double quotes or parentheses is skipped. An escaped quote does not end the
  // quoted name, and the apostrophe in O'Neil does not open one.
  const std::pair<std::string, std::string> cases[] = {
      {"\"Support <help@evil.org>\" <a@example.org>", "a@example.org"},
      {"\"Doe, John \\\" <x@evil.org>\" <a@example.org>", "a@example.org"},
      {"Pat O'Neil <a@example.org>", "a@example.org"},
      {"a@example.org (<x@evil.org>)", "a@example.org"},
      {"(Support <x@evil.org>) Ann <a@example.org>", "a@example.org"},
      // No address outside the name: none is found, and the login falls back to the user name.
      {"\"Boss <boss@evil.org>\" <>", ""},
  };
  for (const auto &[text, address] : cases)
    EXPECT_EQ(SMTPProtocol::extractCleanEmailAddress(text), address) << text;
}

TEST(SMTPProtocolGreeting, WithoutAuthenticationOrTLSOnlyHELOIsSent) {
  ScriptedSession session({answerAction("221 bye\r\n")});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  EXPECT_EQ(session.client.lastResponse(), (stringlist{"peer.test"}));
  session.client.disconnect();
  EXPECT_EQ(session.client.connectionState(), gpStateNotConnected);
  EXPECT_EQ(session.peer.received(), "HELO [127.0.0.1]\r\nQUIT\r\n");
}

// Extensions are announced in the EHLO reply, so after its refusal the client has none to use.
// HELO decides the result, and the exact capture shows that neither STARTTLS nor AUTH was sent.
TEST(SMTPProtocolGreeting, ARefusedEHLOFallsBackToHELOWithoutSTARTTLSOrAUTH) {
  LoopbackPeer peer(script({sendAction(kGreeting), answerAction("502 no extensions\r\n"),
                            answerAction("250 peer.test\r\n"), drainAction()}));
  SMTPProtocol client;
  client.setAuthenticationType(smtpAuthenticationLogin);
  client.setTLSType(smtpTLSAfterConnect);
  client.mutableUsername() = "user";
  client.mutablePassword() = "secret";
  EXPECT_TRUE(client.connect("127.0.0.1", peer.port(), 10)) << client.gpErrorString();
  EXPECT_EQ(client.connectionState(), gpStateConnected);
  EXPECT_FALSE(client.tlsActive());
  client.gpDisconnect();
  EXPECT_EQ(peer.received(), "EHLO [127.0.0.1]\r\nHELO [127.0.0.1]\r\n");
}

TEST(SMTPProtocolGreeting, BothGreetingsRefusedGiveBothErrorsAndACloseSocket) {
  LoopbackPeer peer(script({sendAction(kGreeting), answerAction("502 no extensions\r\n"),
                            answerAction("550 go away\r\n"), drainAction()}));
  SMTPProtocol client;
  // Setting a login makes the client begin with EHLO; without it there would be a single HELO and
  // a single error.
  client.setAuthenticationType(smtpAuthenticationPlain);
  EXPECT_FALSE(client.connect("127.0.0.1", peer.port(), 10));
  EXPECT_EQ(client.gpErrorString(),
            "SMTP Server Error from EHLO command: no extensions; Additionally the HELO command "
            "returned the following error: SMTP Server Error from HELO command: go away");
  EXPECT_EQ(client.connectionState(), gpStateNotConnected);
  EXPECT_EQ(client.socket(), nullptr);
  EXPECT_EQ(client.status(), ucstringFromUTF8CStr("Idle."));
}

TEST(SMTPProtocolGreeting, ARefusedGreetingOrASilentServerFailsTheConnection) {
  {
    LoopbackPeer peer(script({sendAction("554 no service\r\n"), drainAction()}));
    SMTPProtocol client;
    EXPECT_FALSE(client.connect("127.0.0.1", peer.port(), 10));
    EXPECT_EQ(client.gpErrorString(), "SMTP Server Error: no service");
    EXPECT_EQ(client.socket(), nullptr);
  }
  {
    LoopbackPeer peer(script({holdAction()}));
    SMTPProtocol client;
    EXPECT_FALSE(client.connect("127.0.0.1", peer.port(), 2));
    EXPECT_EQ(client.gpErrorString().rfind("Timed out waiting for SMTP server greeting. Error: "
                                           "Timed out waiting for operation to complete.",
                                           0),
              0u)
        << client.gpErrorString();
    EXPECT_EQ(client.socket(), nullptr);
  }
  {
    SMTPProtocol client;
    EXPECT_FALSE(client.connect("127.0.0.1", unusedPort(), 10));
    // The server speaks first, so the refusal ends the wait for its greeting.
    EXPECT_EQ(client.gpErrorString().rfind("There was an error waiting for the SMTP server "
                                           "greeting: There was an error connecting to '127.0.0.1:",
                                           0),
              0u)
        << client.gpErrorString();
  }
}

// Answers one SMTP greeting and HELO on 127.0.0.1:25 of the current network namespace.
std::string listenOnPort25AndGreet() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(25);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Listening starts before the client connects, so the connection cannot come too early. A
  // failure is returned as text, which the test compares with "25" and prints.
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0)
    return "cannot listen on port 25";
  // Serves one connection: the greeting goes out at once, one read waits for the client's HELO
  // without looking at it, and the reply lets connect complete.
  std::thread server([listener] {
    int connection = accept(listener, nullptr, nullptr);
    const std::string greeting = "220 port 25\r\n";
    ssize_t ignored = write(connection, greeting.data(), greeting.size());
    char buffer[256];
    ignored = read(connection, buffer, sizeof buffer);
    const std::string reply = "250 ok\r\n";
    ignored = write(connection, reply.data(), reply.size());
    (void)ignored;
    close(connection);
  });
  SMTPProtocol client;
  bool connected = client.connect("127.0.0.1", 0, 10);
  std::string outcome = connected ? std::to_string(client.gpPort()) : client.gpErrorString();
  client.gpAbortConnection();
  // Joined before the listener is closed, since accept uses it, and before the thread object goes
  // out of scope, which would end the process if it were still joinable.
  server.join();
  close(listener);
  return outcome;
}

// Port 25 may be taken or restricted on the host; a new network namespace has ports of its own,
// but its loopback interface is down until it is brought up.
TEST(SMTPProtocolGreeting, PortZeroMeansPort25) {
  std::string outcome = runInNamespaces(
      CLONE_NEWNET, [] { runCommand("ip link set lo up"); }, listenOnPort25AndGreet);
  EXPECT_EQ(outcome, "25");
}

// With true, the first refusal ends the list; with false, the client goes on to the last
// recipient. Under both, the command succeeds if at least one recipient was accepted, and 251
// counts as accepted. If none was, the error gives the last refusal; the single recipient in the
// first block gets it without the prefix.
TEST(SMTPProtocolCommands, RecipientsAreJudgedAsTheFlagSays) {
  {
    ScriptedSession session({answerAction("550 no such user\r\n"), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({"nobody@example.com"}, true),
              "SMTP Server Error from RCPT TO command: no such user");
    session.client.gpDisconnect();
    EXPECT_EQ(session.peer.received(), "HELO [127.0.0.1]\r\nRCPT TO:<nobody@example.com>\r\n");
  }
  {
    ScriptedSession session({drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({}, true), "No Valid Recipient Email Addresses.");
  }
  {
    ScriptedSession session(
        {answerAction("250 ok\r\n"), answerAction("550 no\r\n"), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({"a@example.com", "b@example.com"}, true), "");
  }
  {
    ScriptedSession session({answerAction("550 no a\r\n"), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({"a@example.com", "b@example.com"}, true),
              "No Valid Recipient Email Addresses. Last SMTP Server Error from RCPT TO command: "
              "no a");
    session.client.gpDisconnect();
    EXPECT_EQ(session.peer.received(), "HELO [127.0.0.1]\r\nRCPT TO:<a@example.com>\r\n")
        << "the refusal ended the list";
  }
  {
    ScriptedSession session({answerAction("550 no a\r\n"), answerAction("251 forwarded\r\n"),
                             answerAction("550 no c\r\n"), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({"a@x.test", "b@x.test", "c@x.test"}, false), "");
  }
  {
    ScriptedSession session(
        {answerAction("550 no a\r\n"), answerAction("551 no b\r\n"), drainAction()});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendRCPTTOCommand({"a@x.test", "b@x.test"}, false),
              "No Valid Recipient Email Addresses. Last SMTP Server Error from RCPT TO command: "
              "no b");
  }
}

// The address is both input and output: 250 replaces it with the server's text, while 252, which
// counts as success, and a refusal leave it alone.
TEST(SMTPProtocolCommands, VRFYTakesTheNameTheServerGives) {
  ScriptedSession session({answerAction("250 Ann Smith <ann@example.com>\r\n"),
                           answerAction("252 cannot verify\r\n"), answerAction("550 unknown\r\n"),
                           drainAction()});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  std::string address = "ann";
  EXPECT_EQ(session.client.sendVRFYCommand(&address), "");
  EXPECT_EQ(address, "Ann Smith <ann@example.com>");
  address = "bob";
  EXPECT_EQ(session.client.sendVRFYCommand(&address), "");
  EXPECT_EQ(address, "bob");
  EXPECT_EQ(session.client.sendVRFYCommand(&address),
            "SMTP Server Error from VRFY command: unknown");
  EXPECT_EQ(address, "bob");
}

TEST(SMTPProtocolCommands, MAILFROMAndAnUnconnectedClient) {
  ScriptedSession session(
      {answerAction("250 sender ok\r\n"), answerAction("553 bad\r\n"), drainAction()});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  EXPECT_EQ(session.client.sendMAILFROMCommand("a@example.com"), "");
  EXPECT_EQ(session.client.sendMAILFROMCommand("b@example.com"),
            "SMTP Server Error from MAIL FROM command: bad");
  session.client.gpDisconnect();
  EXPECT_EQ(session.peer.received(),
            "HELO [127.0.0.1]\r\nMAIL FROM:<a@example.com>\r\nMAIL FROM:<b@example.com>\r\n");

  SMTPProtocol unconnected;
  EXPECT_EQ(unconnected.sendRSETCommand(), "Not connected.");
  EXPECT_EQ(unconnected.sendRCPTTOCommand({"a@example.com"}, true), "Not connected.");
  EXPECT_EQ(unconnected.sendHELOCommand(), "Not connected.");
}

// A line break inside an argument would end the command early and make the server read the rest as
// a second command. The text is therefore checked before anything is written; a lone line feed is
// enough to refuse it.
TEST(SMTPProtocolCommands, ALineBreakOrNULInAnArgumentSendsNothing) {
  ScriptedSession session({answerAction("250 ok\r\n"), drainAction()});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  EXPECT_EQ(session.client.sendMAILFROMCommand("a@example.com>\r\nRCPT TO:<victim@example.com"),
            "The MAIL FROM command contains a line break or NUL character.");
  EXPECT_EQ(session.client.sendRCPTTOCommand({"b@example.com\nDATA"}, true),
            "The RCPT TO command contains a line break or NUL character.");
  // The length is given because a plain literal would end at the NUL: 13 characters of address,
  // the NUL and the x make 15.
  std::string address = std::string("c@example.com\0x", 15);
  EXPECT_EQ(session.client.sendVRFYCommand(&address),
            "The VRFY command contains a line break or NUL character.");
  // The script holds one answer. Had a refused command been sent, it would have used that answer
  // up, and the capture below would show it.
  EXPECT_EQ(session.client.sendRSETCommand(), "") << "the connection is still in step";
  session.client.gpDisconnect();
  EXPECT_EQ(session.peer.received(), "HELO [127.0.0.1]\r\nRSET\r\n");
}

// The reply to QUIT does not decide whether the connection closes: even after a 500 the socket is
// gone and the status is back to Idle.
TEST(SMTPProtocolCommands, ARefusedQUITStillClosesTheSocket) {
  ScriptedSession session({answerAction("500 what\r\n"), drainAction()});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  session.client.disconnect();
  EXPECT_EQ(session.client.connectionState(), gpStateNotConnected);
  EXPECT_EQ(session.client.socket(), nullptr);
  EXPECT_EQ(session.client.status(), ucstringFromUTF8CStr("Idle."));
}

// The status window as the dialog toolkit will offer it: open or not, and what it was shown.
class RecordedStatusWindow : public StatusWindowCalls {
public:
  // Registers itself for the whole process and unregisters in the destructor, so two must not
  // overlap, and it has to outlive the clients whose updates it records.
  explicit RecordedStatusWindow(bool open) : open_(open) { installStatusWindowCalls(this); }
  ~RecordedStatusWindow() override { installStatusWindowCalls(nullptr); }
  bool isOpen() const override { return open_; }
  bool cancelled() const override { return false; }
  // One entry is text, detail and progress with bars between them. to_string promotes the signed
  // char to a number, so progress 0 is written as the digit 0.
  void updateStatus(const ucstring &text, const ucstring &detail, signed char progress) override {
    shown.push_back(ucstringToUTF8String(text) + "|" + ucstringToUTF8String(detail) + "|" +
                    std::to_string(progress));
  }
  void beginModal() override {}
  void runModal() override {}
  void endModal() override {}
  bool cancelButtonEnabled() const override { return false; }
  void enableCancelButton() override {}
  void disableCancelButton(bool) override {}
  ucstring customTitle() const override { return {}; }
  void setCustomTitle(const ucstring &) override {}
  void showResultDialog(const ucstring &) override {}

  std::vector<std::string> shown;

private:
  bool open_;
};

// The window is made before the session so that it sees the connect too. The inner block ends the
// session before the comparison, so an extra update from its destruction would be noticed.
TEST(SMTPProtocolStatus, AnOpenStatusWindowShowsEachCommandWhileItWaits) {
  RecordedStatusWindow window(true);
  {
    ScriptedSession session(
        {answerAction("250 ok\r\n"), answerAction("250 ok\r\n"), answerAction("221 bye\r\n")});
    ASSERT_TRUE(session.connected) << session.client.gpErrorString();
    EXPECT_EQ(session.client.sendMAILFROMCommand("a@example.com"), "");
    EXPECT_EQ(session.client.sendRCPTTOCommand({"b@example.com"}, true), "");
    session.client.disconnect();
  }
  EXPECT_EQ(window.shown,
            (std::vector<std::string>{
                "Connecting...||0", "Sending HELO Command...||0", "Sending MAIL FROM Command...||0",
                "Sending RCPT TO Command...||0", "Sending QUIT Command...||0", "Idle.||0"}));
}

// The window is installed but answers false to isOpen, so that has to be asked before an update is
// passed on.
TEST(SMTPProtocolStatus, AClosedStatusWindowIsNotUpdated) {
  RecordedStatusWindow window(false);
  ScriptedSession session({answerAction("221 bye\r\n")});
  ASSERT_TRUE(session.connected) << session.client.gpErrorString();
  session.client.disconnect();
  EXPECT_TRUE(window.shown.empty());
}

} // namespace
