// Mailvane_Send through the in-process host to a real SMTP server (aiosmtpd) on 127.0.0.1: the
// status window it pumps and titles, the result dialog, a kept connection, clearing after success
// only, merge fields from the database, and what remains of an own connection afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <AppKit/AppKit.h>

#include "host/app/testing/PluginTestHarness.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/functions/FamilyRegistration.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"
#include "mailplugin/gui/ConfigurationServices.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "mailplugin/transport/StatusWindowCalls.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/BackgroundPeer.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using tbx_host::CalculationValue;

// A status window that is open and records what a send shows in it.
class RecordingWindow final : public StatusWindowCalls {
public:
  // Open by default, so a send has a window to title and pump. One test sets it to false while
  // connected, to see that a closed window keeps the title it had.
  bool open = true;
  bool cancelEnabled = false;
  std::string title;
  // One entry for each runModal call, so a test can tell what the title was during a send and not
  // just what is left afterwards.
  std::vector<std::string> titlesAtPumps;
  std::vector<std::string> dialogs;
  // The window's title while each dialog showed.
  std::vector<std::string> titlesAtDialogs;

  bool isOpen() const override { return open; }
  // The user never cancels here, so a send ends by its own success or failure.
  bool cancelled() const override { return false; }
  void updateStatus(const ucstring &, const ucstring &, signed char) override {}
  void beginModal() override {}
  // Nothing blocks: a pump only notes the title and returns at once. The title has to be set
  // before the first pump for the recorded entries to show it.
  void runModal() override { titlesAtPumps.push_back(title); }
  void endModal() override {}
  bool cancelButtonEnabled() const override { return cancelEnabled; }
  void enableCancelButton() override { cancelEnabled = true; }
  void disableCancelButton(bool) override { cancelEnabled = false; }
  // The title is held as UTF-8 and converted on the way in and out, so tests can compare it with
  // plain literals.
  ucstring customTitle() const override { return u(title); }
  void setCustomTitle(const ucstring &text) override { title = utf8(text); }
  // Both lists grow together, so the entry at one index in titlesAtDialogs belongs to the dialog
  // at the same index in dialogs.
  void showResultDialog(const ucstring &text) override {
    dialogs.push_back(utf8(text));
    titlesAtDialogs.push_back(title);
  }
};

// Fills the session's message as the message functions would.
ucstring composeMessage(FamilyCall &call) {
  // The message belongs to the session and outlives this call, which is how a later Mailvane_Send
  // or Test_Show finds what was composed here.
  SMTPEmail *message = sessionMessage(*call.session);
  message->setFrom(u("Sender <sender@example.org>"));
  const std::string recipients = utf8(parameterText(call.parameters, "Recipients"));
  // Recipients of an earlier Compose in the same test are dropped first. With "none" nothing is
  // added again, which gives the message that fails for missing recipients.
  message->clearRecipients(recipientAll);
  // No parameter or an empty one gives one visible and one blind recipient, so that a test can
  // compare the envelope with the headers. Text other than "none" becomes the single To address.
  if (recipients.empty()) {
    message->setRecipients(recipientTo, {u("to@example.org")});
    message->setRecipients(recipientBCC, {u("hidden@example.org")});
  } else if (recipients != "none") {
    message->setRecipients(recipientTo, {u(recipients)});
  }
  // The subject carries its merge field with plain angle brackets and the body carries it escaped
  // as HTML entities. A send has to resolve both spellings to the record's value.
  message->setSubject(u("Hello <<People::First>>"));
  ucstringlist body = {u("Dear &lt;&lt;People::First&gt;&gt;,")};
  // The greeting and these 40 lines make 41 body lines, the number MailServer::messages() prints
  // for a message that arrived whole.
  for (int line = 1; line <= 40; ++line)
    body.push_back(u("line " + std::to_string(line)));
  message->setContent(contentTypeText, contentPartBody, body);
  call.result.setType(varTypeString);
  call.result.mutableStringValue() = u("composed");
  // An empty string means success to the caller; the function's visible answer is the result set
  // just above.
  return ucstring();
}

// Opens and keeps a connection as a connect does.
ucstring keepConnection(FamilyCall &call) {
  // An error is handed back unchanged, and the result is filled in only when the connection
  // stands. The handle stays with the session for the sends that follow.
  const ucstring error = openSessionConnection(call.session, "sender@example.org", false);
  if (!error.empty())
    return error;
  call.result.setType(varTypeString);
  call.result.mutableStringValue() = u("connected");
  return ucstring();
}

// Whether a handle and a host remain, and the message's subject.
ucstring showSession(FamilyCall &call) {
  call.result.setType(varTypeString);
  // Each part is always printed, even when empty, so a session without a connection reads
  // "handle=0 host= subject=..." and one comparison checks all three.
  call.result.mutableStringValue() =
      u(std::string("handle=") + (hasCURLSession(*call.session) ? "1" : "0") +
        " host=" + call.session->curlHost) +
      u(" subject=") + sessionMessage(*call.session)->subject();
  return ucstring();
}

// Writes a temporary file for the session, as an attachment from container data does.
ucstring writeTemporaryFile(FamilyCall &call) {
  const std::string path = utf8(parameterText(call.parameters, "Path"));
  // The stream is a temporary object, destroyed at the end of this statement, so the file is
  // written and closed before its path is recorded.
  std::ofstream(path) << "temporary";
  // Only the path is remembered, not an open file. The file may therefore vanish before
  // Mailvane_Clear comes to delete it, a case one of the tests sets up.
  call.session->tempFiles.push_back(u(path));
  call.result.setType(varTypeString);
  call.result.mutableStringValue() = u("written");
  return ucstring();
}

// These descriptors sit at namespace scope because doubleCallback takes them as reference template
// arguments, which need objects with static storage duration.
const FamilyCallback kTemporaryFile{
    .name = "TemporaryFile", .parameterNames = {"Path"}, .implementation = writeTemporaryFile};
const FamilyCallback kCompose{
    .name = "Compose", .parameterNames = {"Recipients"}, .implementation = composeMessage};
const FamilyCallback kKeep{.name = "Keep", .implementation = keepConnection};
const FamilyCallback kShow{.name = "Show", .implementation = showSession};

// The host's callback is a plain function without room for a context, so each descriptor gets its
// own instantiation. The ignored first parameter is the function's id, not needed once the
// descriptor is fixed by the type.
template <const FamilyCallback &callback>
tbx::errcode doubleCallback(int16_t, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(callback, environment, parameters, result);
}

// Registers the doubles under the plug-in id HLX1. The id is raised before use, so the four
// functions get 9101 to 9104; a new double goes into the list and takes the next number.
void registerDoubles() {
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  int16_t id = 9100;
  for (const auto &[name, callback] :
       std::vector<std::pair<const char *, tbx::ExternalFunctionCallback>>{
           {"Test_Compose", doubleCallback<kCompose>},
           {"Test_Keep", doubleCallback<kKeep>},
           {"Test_Show", doubleCallback<kShow>},
           {"Test_TemporaryFile", doubleCallback<kTemporaryFile>}}) {
    tbx::TextUniquePtr text;
    text->Assign(name);
    tbx::ExprEnv::RegisterExternalFunction(*pluginId, ++id, *text, *text, 0, -1, 0xFF01, callback);
  }
}

// The registration is installed ahead of every call that is passed on, so whichever call the host
// makes first already finds it.
void linkedEntry(TbExternCallBlock *block) {
  installPluginRegistration();
  glueExternCallProc(block);
}

// A plain aiosmtpd server run as the e-mail tests' helper program.
class MailServer {
public:
  // The options are the text of a JSON object that ends in its closing brace, with an empty one
  // written exactly "{}". The folder is named after the process id, so two servers alive in one
  // process would share it; each test has one at most.
  explicit MailServer(const std::string &options, int sessions = 1) {
    folder_ = std::filesystem::temp_directory_path() / ("tbx-mail-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    // The closing brace is cut off and the session count appended. "{}" becomes {"sessions": 1},
    // and {"a": 1} with two sessions becomes {"a": 1, "sessions": 2}; the size test decides
    // whether a comma is needed.
    const std::string withSessions = options.substr(0, options.size() - 1) +
                                     (options.size() > 2 ? ", " : "") +
                                     "\"sessions\": " + std::to_string(sessions) + "}";
    // Started after the folder exists, because the program is given a path inside it for its
    // record.
    peer_ = std::make_unique<tbx_test::BackgroundPeer>(std::vector<std::string>{
        "/usr/bin/python3", std::string(TBX_SOURCE_DIR) + "/tests/support/mail_server.py",
        withSessions, (folder_ / "record").string()});
  }
  // The peer is let go before its folder is removed, since its record lives there. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  ~MailServer() {
    peer_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  int port() const { return peer_->port(); }
  // The subjects and envelope recipients of the messages received, one message a line.
  std::string messages() {
    // The record is read after the wait for the server's exit, so a test asks for the messages
    // after its last send. The number of sessions given to the constructor should match the
    // connections the test makes.
    peer_->waitForExit(30);
    // The payload is decoded as a single part, so this suits plain text messages;
    // get_payload(decode=True) gives None for a multipart one, and parts() is there for those. A
    // missing header prints as None, which is how the absence of a Bcc header shows.
    const tbx_test::PeerResult read = tbx_test::runPython(
        "import email, json\n"
        "record = json.load(open('" +
        (folder_ / "record").string() +
        "'))\n"
        "for m in record['messages']:\n"
        "    parsed = email.message_from_string(m['content'])\n"
        "    body = parsed.get_payload(decode=True).decode().splitlines()\n"
        "    print(parsed['Subject'], '|', ','.join(m['rcpt_tos']), '|', body[0], '|', "
        "len(body), '|', parsed['X-Mailer'], '|', parsed['Bcc'])\n");
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    return read.output;
  }

  // What Python's email package reads in each message: subject, recipients, the text part, the
  // attachments' names, one message a line.
  std::string parts() {
    peer_->waitForExit(30);
    // The default policy yields the newer message class, which has get_body and iter_attachments.
    // Line breaks inside the text become slashes, so that a message still fills just one line of
    // output.
    const tbx_test::PeerResult read = tbx_test::runPython(
        "import email, json\n"
        "from email import policy\n"
        "record = json.load(open('" +
        (folder_ / "record").string() +
        "'))\n"
        "for m in record['messages']:\n"
        "    parsed = email.message_from_string(m['content'], policy=policy.default)\n"
        "    text = parsed.get_body(('plain',)).get_content().strip().replace('\\r', "
        "'').replace('\\n', '/')\n"
        "    names = [p.get_filename() for p in parsed.iter_attachments()]\n"
        "    print(parsed['Subject'], '|', ','.join(m['rcpt_tos']), '|', text, '|', names)\n");
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    return read.output;
  }

private:
  std::filesystem::path folder_;
  std::unique_ptr<tbx_test::BackgroundPeer> peer_;
};

// Fixture for sends through the linked plug-in. A test calls link() first, since harness_ is null
// and no preferences exist until then, and next useServer() if it talks to a server. The session's
// message and connection carry over from one text() call to the next within a test.
class SendTest : public ::testing::Test {
protected:
  void link() {
    // The single record, with First "Ada" and a Photo blob, is what the merge fields and the
    // container attachment resolve against; hence "Hello Ada" in the expectations.
    const std::filesystem::path database = scratch_.root() / "people.sqlite";
    const tbx_test::PeerResult made =
        tbx_test::runPython("import sqlite3\ndb = sqlite3.connect('" + database.string() +
                            "')\ndb.execute('create table People (First text, Photo blob)')\n"
                            "db.execute(\"insert into People values ('Ada', x'89504e47')\")\n"
                            "db.commit()\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    installPreferencesServices();
    installConfigurationServices();
    installMessageServices();
    installEmailFunctions();
    // The transport trusts the system's authorities; these servers speak without TLS.
    pluginServices().exportCertificateAuthorityFile = [](const std::string &, std::string *path) {
      *path = "/etc/ssl/certs/ca-certificates.crt";
      return ucstring();
    };
    tbx_host::HostSettings settings;
    settings.databasePath = database.string();
    settings.layoutTable = "People";
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    harness_->linkPlugin("Mailvane_Plus", linkedEntry);
    registerDoubles();
    // The window is installed by address. It is a member of the fixture, so TearDown has to take
    // it out again before the fixture is destroyed.
    installStatusWindowCalls(&window_);
  }
  // The window is detached first, so nothing done while the harness goes away can reach it. The
  // service tables go back to their defaults last, when no plug-in is left to use them, and the
  // next test starts from the same state.
  void TearDown() override {
    installStatusWindowCalls(nullptr);
    harness_.reset();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
  }

  // Changes a preference in the running plug-in directly. The config lock is held from the lookup
  // to the write, because the iterator points into the shared variable list.
  void setPreference(const std::string &key, const std::string &value) {
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    HLXVariableList::const_iterator position;
    ASSERT_TRUE(getPluginConfigVar(u("PluginPrefs"), &position).empty());
    // The config variable holds the address of the PluginPrefs object as an integer, so it is
    // turned back into a pointer here. The object stays owned by the plug-in.
    static_cast<PluginPrefs *>(reinterpret_cast<void *>(position->integerValue()))
        ->setStringPref(u(key), u(value));
    unlockPluginConfigLock();
  }
  // Needs link() to have run, as the preferences live in the plug-in. The port is known only once
  // the server has started, so it is read from the server and stored as text.
  void useServer(const MailServer &server) {
    setPreference("Host", "127.0.0.1");
    setPreference("Port", std::to_string(server.port()));
    setPreference("Timeout", "20");
  }
  // Failures come back as text too, beginning with "ERROR: ", so tests check success and failure
  // in the same way.
  std::string text(const std::string &calculation) {
    return harness_->evaluate(calculation).value.asText();
  }

  // Declared first and so destroyed last: the database file lies under its root and has to outlast
  // the harness that opened it.
  tbx_test::ScratchEnvironment scratch_{"UTC"};
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
  RecordingWindow window_;
};

TEST_F(SendTest, AnOwnConnectionIsTitledPumpedReportedAndClosed) {
  link();
  MailServer server("{}");
  useServer(server);
  EXPECT_EQ(text("Test_Compose"), "composed");
  EXPECT_EQ(text("Mailvane_Send(0; 1)"), "Email Sent Successfully.");
  const std::string connected = "Mailvane Plus - Connected to \"127.0.0.1\"";
  // An empty list would pass the loop below without checking a single title, so at least one pump
  // is required first.
  ASSERT_FALSE(window_.titlesAtPumps.empty());
  for (const std::string &title : window_.titlesAtPumps)
    EXPECT_EQ(title, connected);
  EXPECT_EQ(window_.dialogs, std::vector<std::string>{"Email Sent Successfully."});
  EXPECT_EQ(window_.titlesAtDialogs, std::vector<std::string>{connected});
  // The title was there for each pump and for the dialog, and is gone once the send has returned:
  // it is removed after the dialog closes, not before it opens.
  EXPECT_EQ(window_.title, "");
  // The subject now reads "Hello Ada" in the session itself, so the merge changed the stored
  // message and not just the copy on the wire.
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Hello Ada");
  // The blind recipient is in the envelope list, while the last column, the Bcc header, is None.
  EXPECT_EQ(server.messages(),
            "Hello Ada | to@example.org,hidden@example.org | Dear Ada, | 41 | Mailvane Plus "
            "(OSX 6.0.0) | None\n");
}

TEST_F(SendTest, TheResultDialogFollowsItsOptionThenPopupSent) {
  link();
  // Without recipients every send below fails early and in the same way, so the dialog can be
  // tested without a server.
  EXPECT_EQ(text("Test_Compose(\"none\")"), "composed");
  struct Case {
    const char *call;
    const char *popupSent;
    // The second parameter decides when it holds 0 or 1, whatever PopupSent says. Left empty or
    // left out, it gives way to PopupSent: "1" shows the dialog and "0" does not.
    bool shown;
  } cases[] = {
      {"Mailvane_Send(0; 1)", "0", true},    {"Mailvane_Send(0; 0)", "1", false},
      {"Mailvane_Send(0; \"\")", "1", true}, {"Mailvane_Send", "1", true},
      {"Mailvane_Send", "0", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.call) + " PopupSent " + c.popupSent);
    setPreference("PopupSent", c.popupSent);
    window_.dialogs.clear();
    // The function's answer carries the "ERROR: Send: " prefix, while the dialog shows the bare
    // message.
    EXPECT_EQ(text(c.call), "ERROR: Send: Missing Recipient Email Addresses.");
    EXPECT_EQ(window_.dialogs, c.shown ? std::vector<std::string>{"Missing Recipient Email "
                                                                  "Addresses."}
                                       : std::vector<std::string>{});
  }
}

TEST_F(SendTest, AKeptConnectionIsUsedAndStaysOpenAfterAFailure) {
  link();
  // The server expects one session, because both sends below travel over the connection that
  // Test_Keep opens.
  MailServer server(R"({"refused_recipients": {"refused@example.org": "550 5.1.1 No such user"}})");
  useServer(server);
  EXPECT_EQ(text("Test_Keep"), "connected");
  const std::string connected = "Mailvane Plus - Connected to \"127.0.0.1\"";
  EXPECT_EQ(window_.title, connected);
  EXPECT_EQ(text("Test_Compose"), "composed");
  // Another host for the session does not apply to the connection kept.
  EXPECT_EQ(text("Mailvane_SetHost(\"elsewhere.invalid\"; 1)"),
            "Host set to: 'elsewhere.invalid'; Port set to: 1.");
  EXPECT_EQ(text("Mailvane_Send"), "Email Sent Successfully.");
  EXPECT_EQ(text("Test_Show"), "handle=1 host=127.0.0.1 subject=Hello Ada");
  EXPECT_EQ(text("Test_Compose(\"refused@example.org\")"), "composed");
  const std::string failed = text("Mailvane_Send");
  // rfind with position 0 matches only at the very start, so this is a test for the prefix.
  EXPECT_EQ(failed.rfind("ERROR: Send: Error sending email; Server response: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("\r550 5.1.1 No such user"), std::string::npos) << failed;
  // A refused recipient ends the message, not the connection: handle and host are still there, and
  // so is the title.
  EXPECT_EQ(text("Test_Show"), "handle=1 host=127.0.0.1 subject=Hello Ada");
  EXPECT_EQ(window_.title, connected);
}

TEST_F(SendTest, ClearsOnlyAfterASuccessfulSend) {
  link();
  // Two sessions, since no connection is kept and each of the two sends opens its own.
  MailServer server(R"({"refused_recipients": {"refused@example.org": "550 5.1.1 No such user"}})",
                    2);
  useServer(server);
  setPreference("Clears", "Subject");
  EXPECT_EQ(text("Test_Compose(\"refused@example.org\")"), "composed");
  EXPECT_EQ(text("Mailvane_Send").rfind("ERROR: Send: Error sending email", 0), 0u);
  // The failed send closed its own connection but left the subject, although Clears names it.
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Hello Ada");
  EXPECT_EQ(text("Test_Compose"), "composed");
  // The first parameter asks for the transcript, which follows the success text after a carriage
  // return.
  const std::string sent = text("Mailvane_Send(1)");
  EXPECT_EQ(sent.rfind("Email Sent Successfully.\rTranscript: \rInfo: ", 0), 0u) << sent;
  // Lines sent start with "<" and lines received with ">". The message itself appears only as
  // "Sent Email Content", not as its text.
  EXPECT_NE(sent.find("\r< DATA\r> 354 End data with <CR><LF>.<CR><LF>\r< Sent Email Content\r"),
            std::string::npos)
      << sent;
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=");
}

TEST_F(SendTest, FailuresBeforeAndAtTheConnectionLeaveNoConnection) {
  link();
  EXPECT_EQ(text("Test_Compose"), "composed");
  // This host is turned down as invalid in spite of its blanks and mixed case, and before a
  // connection is tried.
  setPreference("Host", " MAIL.example.com ");
  EXPECT_EQ(text("Mailvane_Send"), "ERROR: Send: Missing or Invalid SMTP Host.");
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Hello Ada");
  setPreference("Host", "127.0.0.1");
  // The test counts on nothing listening on port 1, so the connection is refused at once instead
  // of waiting for a timeout.
  setPreference("Port", "1");
  const std::string refused = text("Mailvane_Send");
  EXPECT_EQ(refused.rfind("ERROR: Send: Error connecting to SMTP Server: Failed to connect", 0), 0u)
      << refused;
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Hello Ada");
  EXPECT_EQ(window_.title, "");
}

TEST_F(SendTest, ConnectTitlesTheWindowAndDisconnectGivesItsTitleBack) {
  link();
  MailServer server("{}");
  useServer(server);
  const std::string connected = "Mailvane Plus - Connected to \"127.0.0.1\"";
  EXPECT_EQ(text("Mailvane_Connect"), "Connected to: 127.0.0.1.");
  EXPECT_EQ(window_.title, connected);
  EXPECT_TRUE(window_.cancelEnabled);
  EXPECT_EQ(text("Test_Compose"), "composed");
  EXPECT_EQ(text("Mailvane_Send"), "Email Sent Successfully.");
  // A send over the kept connection leaves the title to Disconnect.
  EXPECT_EQ(window_.title, connected);
  EXPECT_EQ(text("Mailvane_Disconnect"), "Disconnected from: 127.0.0.1.");
  EXPECT_EQ(window_.title, "");
  EXPECT_FALSE(window_.cancelEnabled);
}

TEST_F(SendTest, ATitleOfTheUsersIsKeptAndAClosedWindowLeftAlone) {
  link();
  // Two sessions for the two Connect calls below.
  MailServer server("{}", 2);
  useServer(server);
  // A title that is already set is neither replaced by Connect nor removed by Disconnect; only the
  // cancel button changes.
  window_.title = "Mine";
  EXPECT_EQ(text("Mailvane_Connect"), "Connected to: 127.0.0.1.");
  EXPECT_TRUE(window_.cancelEnabled);
  EXPECT_EQ(text("Mailvane_Disconnect"), "Disconnected from: 127.0.0.1.");
  EXPECT_EQ(window_.title, "Mine");
  // Closed while connected: the title Connect gave waits for a Disconnect with the window open.
  window_.title.clear();
  EXPECT_EQ(text("Mailvane_Connect"), "Connected to: 127.0.0.1.");
  window_.open = false;
  EXPECT_EQ(text("Mailvane_Disconnect"), "Disconnected from: 127.0.0.1.");
  window_.open = true;
  EXPECT_EQ(window_.title, "Mailvane Plus - Connected to \"127.0.0.1\"");
  // No connection is left, so the host in the answer is empty, yet this call still takes back the
  // title that the earlier one could not reach.
  EXPECT_EQ(text("Mailvane_Disconnect"), "Disconnected from: .");
  EXPECT_EQ(window_.title, "");
}

TEST_F(SendTest, ClearDeletesTheTemporaryFilesOnlyWithoutItems) {
  link();
  const std::filesystem::path first = scratch_.root() / "first.tmp";
  const std::filesystem::path second = scratch_.root() / "second.tmp";
  EXPECT_EQ(text("Test_TemporaryFile(\"" + first.string() + "\")"), "written");
  EXPECT_EQ(text("Test_TemporaryFile(\"" + second.string() + "\")"), "written");
  std::filesystem::remove(first); // one already gone: the next is deleted all the same
  // Any item given keeps the files, even "Attachments" and even a parameter that holds nothing but
  // ¶. Only the call without a parameter, below, deletes them.
  for (const char *call :
       {"Mailvane_Clear(\"Host\")", "Mailvane_Clear(\"Attachments\")", "Mailvane_Clear(\"¶\")"}) {
    text(call);
    EXPECT_TRUE(std::filesystem::exists(second)) << call;
  }
  EXPECT_EQ(text("Mailvane_Clear"), "Cleared All.");
  EXPECT_FALSE(std::filesystem::exists(second));
}

// SendWithDialog: the send-e-mail dialogs run headless, answered by the user-action driver.
class SendWithDialogTest : public SendTest {
protected:
  // The user-interface driver is reset and the windows installed before the plug-in is linked.
  // From is set because a placeholder sender would fail the call before any dialog opened.
  void SetUp() override {
    scratch_.set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
    TBXUIReset();
    TBXSetScreens({});
    installDynamicCocoaWindows();
    link();
    setPreference("From", "Sender <sender@example.org>");
  }
  // Leftover actions mean that a dialog did not open or closed too soon, so the queue and the
  // reports are checked before the reset empties them.
  void TearDown() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
    SendTest::TearDown();
  }
  // Types into a field of the dialog, after what it holds.
  static void typeInto(int tag, const std::string &typed) {
    // A control is addressed by its tag, so 306 becomes "#306". These calls only queue actions,
    // which run once the dialog is up; they have to come before the call that opens it.
    TBXUIClick("", "#" + std::to_string(tag));
    TBXUIClick("", "#" + std::to_string(tag));
    TBXUIType("", typed);
  }
  // Notes which dialog is up: the simple one has attachment slots.
  void noteDialogKind(std::vector<std::string> *kinds) {
    // The callback runs later, inside the dialog, so the vector has to outlive the queue. Queue it
    // ahead of the click that closes the dialog, or there is no key window left to look at.
    TBXUICallback("", [kinds] {
      NSWindow *window = NSApp->keyWindow();
      kinds->push_back(window->contentView()->viewWithTag(302) != nullptr ? "simple" : "advanced");
    });
  }
};

TEST_F(SendWithDialogTest, TheTypeChoosesTheDialogAndCancelSendsNothing) {
  std::vector<std::string> kinds;
  // The type is matched without regard to blanks or case. Empty, missing and unknown types all
  // give the advanced dialog.
  for (const char *call : {"Mailvane_SendWithDialog(\"  sImPlE \")",
                           "Mailvane_SendWithDialog(\"Advanced\")", "Mailvane_SendWithDialog(\"\")",
                           "Mailvane_SendWithDialog", "Mailvane_SendWithDialog(\"x\")"}) {
    noteDialogKind(&kinds);
    TBXUIClick("", "Cancel");
    EXPECT_EQ(text(call), "ERROR: SendWithDialog: Email Dialog was Cancelled.") << call;
  }
  // The script step takes a number instead: 1 is simple, while 2, 0 and the unknown 7 are
  // advanced.
  for (const int64_t choice : {1, 2, 0, 7}) {
    noteDialogKind(&kinds);
    TBXUIClick("", "Cancel");
    const tbx_host::CalculationOutcome outcome = harness_->performStep(
        "Mailvane Send With Dialog", {CalculationValue::number(static_cast<double>(choice))});
    EXPECT_EQ(outcome.error, 1552);
    EXPECT_EQ(outcome.value.asText(),
              "Mailvane Plus Send With Dialog: Email Dialog was Cancelled.");
  }
  // Five function calls followed by four steps, in that order, make the nine entries.
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"simple", "advanced", "advanced", "advanced", "advanced",
                                      "simple", "advanced", "advanced", "advanced"}));
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=");
}

TEST_F(SendWithDialogTest, WithoutSendEmailTheDialogIsOnlyAccepted) {
  setPreference("Clears", "Subject");
  // A send to this port would fail to connect, so the accepted answer below shows that none was
  // tried.
  setPreference("Host", "127.0.0.1");
  setPreference("Port", "1");
  typeInto(306, "to@example.org");
  TBXUIClick("", "Send");
  // The fifth parameter, 0, turns the send off. The sixth asks for a transcript, which has nothing
  // to report then.
  EXPECT_EQ(text("Mailvane_SendWithDialog(\"simple\"; \"\"; \"\"; \"\"; 0; 1)"),
            "Message Dialog Accepted.")
      << "no transcript without a send";
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Email from Mailvane Plus")
      << "no connection and no Clears";
  // The typed address can be read back although no message left, so accepting the dialog is enough
  // to fill the record.
  EXPECT_EQ(text("Mailvane_GetSendValue(\"To\")"), "to@example.org");
}

TEST_F(SendWithDialogTest, APlaceholderSenderFailsBeforeAnyDialog) {
  // Recognised despite the blanks and capitals. No click is queued in this test, as no dialog is
  // expected to open.
  setPreference("From", " MAILVANE@example.com ");
  setPreference("PopupSent", "1");
  EXPECT_EQ(text("Mailvane_SendWithDialog(\"simple\")"),
            "ERROR: SendWithDialog: Missing or Invalid From Email Address.");
  EXPECT_TRUE(window_.dialogs.empty()) << "fewer than seven parameters: no result dialog";
  EXPECT_EQ(text("Mailvane_SendWithDialog(\"\"; \"\"; \"\"; \"\"; \"\"; \"\"; \"\")"),
            "ERROR: SendWithDialog: Missing or Invalid From Email Address.");
  EXPECT_EQ(window_.dialogs, std::vector<std::string>{"Missing or Invalid From Email Address."})
      << "an empty ShowResultDialog follows PopupSent";
}

TEST_F(SendWithDialogTest, ASentDialogMessageIsMergedAndCarriesTheContainer) {
  MailServer server("{}");
  useServer(server);
  EXPECT_EQ(text("Test_Compose(\"to@example.org\")"), "composed");
  // Adds an HTML part with its own merge field beside the composed text, so the message becomes
  // multipart and is read with parts().
  harness_->evaluate("Mailvane_SetBody(\"<p><<People::First>></p>\"; \"HTML\")");
  harness_->evaluate("Mailvane_SetAttachment(\"container:Photo\")");
  TBXUIClick("", "Send");
  const std::string sent =
      text("Mailvane_SendWithDialog(\"Advanced\"; \"\"; \"People::First\"; \"Photo\"; 1; 0; 1)");
  EXPECT_EQ(sent, "Email Sent Successfully.");
  EXPECT_EQ(window_.dialogs, std::vector<std::string>{"Email Sent Successfully."});
  const std::string parts = server.parts();
  // Everything before the list of attachment names is compared whole: the greeting and the 40
  // lines, joined by slashes.
  EXPECT_EQ(parts.substr(0, parts.find(" | [")),
            "Hello Ada | to@example.org | Dear Ada,/line 1/line 2/line 3/line 4/line 5/line 6/"
            "line 7/line 8/line 9/line 10/line 11/line 12/line 13/line 14/line 15/line 16/line "
            "17/line 18/line 19/line 20/line 21/line 22/line 23/line 24/line 25/line 26/line "
            "27/line 28/line 29/line 30/line 31/line 32/line 33/line 34/line 35/line 36/line "
            "37/line 38/line 39/line 40");
  // The brackets make this the complete list: one attachment, although Photo is named both by
  // SetAttachment and in the call.
  EXPECT_NE(parts.find("['Photo']"), std::string::npos) << parts;
  EXPECT_EQ(text("Test_Show"), "handle=0 host= subject=Hello Ada");
}

TEST_F(SendWithDialogTest, AContainerThatCannotBeWrittenFailsTheCall) {
  EXPECT_EQ(text("Test_Compose(\"to@example.org\")"), "composed");
  harness_->evaluate("Mailvane_SetAttachment(\"CONTAINER: People::Nothing\")");
  TBXUIClick("", "Send");
  // Sending is turned off with 0, so the error comes from fetching the container and not from a
  // server. The field is reported without the prefix and the blank after it.
  const std::string failed = text("Mailvane_SendWithDialog(\"\"; \"\"; \"\"; \"\"; 0)");
  EXPECT_EQ(failed.rfind("ERROR: SendWithDialog: Could not attach container field "
                         "'People::Nothing': ",
                         0),
            0u)
      << failed;
}

} // namespace
