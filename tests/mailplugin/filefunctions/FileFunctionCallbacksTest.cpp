// The callbacks through the host: error prefixes and answers of functions and steps, the option
// texts the File_Write function converts, the list choices of two steps, the configuration-lock
// time-out, and exceptions caught with their debug log.
#include "mailplugin/filefunctions/FileFunctionCallbacks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "mailplugin/core/PluginConfig.h"
#include "tests/mailplugin/filefunctions/LinkedFilePlugin.h"
#include "tests/mailplugin/support/PanelTestDriver.h"

namespace fs = std::filesystem;
using namespace tbx_test;
using tbx_host::CalculationValue;

namespace {

// Runs each failing call twice, as function and as script step. A function reports the failure
// only in its text and answers error 0, while a step also gives an error number.
TEST(FileFunctionCallbacksTest, ErrorsCarryTheirPrefixes) {
  LinkedFilePlugin linked;
  const struct {
    const char *function;
    const char *step;
    const char *functionPrefix;
    const char *stepPrefix;
    // The import step is the exception: it answers 0 although its text holds an error. The other
    // steps in the table answer 1552.
    int16_t stepAnswer;
  } cases[] = {
      {"Mailvane_File_Delete", "Mailvane File Delete",
       "ERROR: File_Delete: ", "Mailvane Plus File Delete: ", 1552},
      {"Mailvane_File_Size", "Mailvane File Size",
       "ERROR: File_Size: ", "Mailvane Plus File Size: ", 1552},
      {"Mailvane_File_Timestamp", "Mailvane File Timestamp",
       "ERROR: File_TimeStamp: ", "Mailvane Plus File Timestamp: ", 1552},
      {"Mailvane_File_Import", "Mailvane File Import",
       "ERROR: File_Import: ", "Mailvane Plus File Import: ", 0},
      {"Mailvane_File_Read", "Mailvane File Read",
       "ERROR: File_Read: ", "Mailvane Plus File Read: ", 1552},
      {"Mailvane_Folder_Delete", "Mailvane Folder Delete",
       "ERROR: Folder_Delete: ", "Mailvane Plus Folder Delete: ", 1552},
      {"Mailvane_Folder_Rename", "Mailvane Folder Rename",
       "ERROR: Folder_Rename: ", "Mailvane Plus Folder Rename: ", 1552},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.function);
    // Not even the parent folder exists, so each call fails on the path without touching anything.
    const std::string missing = linked.at("missing/none");
    std::vector<std::string> parameters = {missing};
    // Renaming takes the new name as a second parameter; the other calls need only the path.
    if (std::string(test.function) == "Mailvane_Folder_Rename")
      parameters.push_back("x");
    const auto function = linked.function(test.function, parameters);
    EXPECT_EQ(function.error, 0);
    // rfind with start position 0 can match only at the very beginning, so this tests for a prefix
    // and not for text somewhere inside the answer.
    EXPECT_EQ(function.value.asText().rfind(test.functionPrefix, 0), 0u) << function.value.asText();
    const auto step = linked.step(test.step, LinkedFilePlugin::values(parameters));
    EXPECT_EQ(step.error, test.stepAnswer);
    EXPECT_EQ(step.value.asText().rfind(test.stepPrefix, 0), 0u) << step.value.asText();
    // Only the prefixed text: nothing the implementation might have set stays.
    EXPECT_EQ(function.value.asText().substr(std::string(test.functionPrefix).size()),
              step.value.asText().substr(std::string(test.stepPrefix).size()));
  }
}

TEST(FileFunctionCallbacksTest, FileWriteOptionTexts) {
  const struct {
    const char *action;
    const char *characterSet;
    const char *lineEnding;
    // The three numbers are the action, the character set and the line ending. " append ", "utf-8"
    // and "System" give 4, 2 and 1; three empty texts give 1, 2 and 1, the same as "abort",
    // "utf-8" and "System".
    FileWriteOptions options;
    std::string error;
  } cases[] = {
      {" append ", "utf-8", "System", {4, 2, 1}, ""},
      {"", "", "", {1, 2, 1}, ""},
      {"abort", "UCS-2", "none", {1, 1, 0}, ""},
      {"UNIQUE", "KS-C-5601-1987", "crlf", {5, 25, 3}, ""},
      {"Overwrite", "iso-8859-1", "Linux", {2, 3, 2}, ""},
      {"backup", "Klingon-1", "Mac", {}, "Unknown character set: Klingon-1"},
      {"later",
       "Klingon-1",
       "Mac",
       {},
       "Invalid FileExistsAction; specify \"Abort\", \"Overwrite\", \"Backup\", \"Append\", or "
       "\"Unique\"."},
      {"Backup",
       "utf-8",
       "Amiga",
       {},
       "Invalid LineEndingType; specify \"System\", \"Mac\", \"Win\", \"Unix\", \"CR\", \"CRLF\", "
       "\"LF\", or \"None\"."},
  };
  for (const auto &test : cases) {
    FileWriteOptions options;
    const std::string error = utf8(convertFileWriteOptions(u(test.action), u(test.characterSet),
                                                           u(test.lineEnding), &options));
    EXPECT_EQ(error, test.error) << test.action;
    // The options are compared only after success; on an error their content is not part of what
    // callers may rely on.
    if (test.error.empty()) {
      EXPECT_EQ(options.fileExistsAction, test.options.fileExistsAction) << test.action;
      EXPECT_EQ(options.characterSet, test.options.characterSet) << test.action;
      EXPECT_EQ(options.lineEndingType, test.options.lineEndingType) << test.action;
    }
  }

  LinkedFilePlugin linked;
  const std::string file = linked.at("written.txt");
  // The file does not exist yet, and " append " creates it. The CR in the text becomes LF because
  // of "Unix".
  EXPECT_EQ(linked.function("Mailvane_File_Write", {"a\rb", file, " append ", "utf-8", "Unix"})
                .value.asText(),
            "Wrote to file: " + file);
  EXPECT_EQ(readFile(file), "a\nb");
  // The options are converted before anything is written, so the bad action leaves the file as it
  // was, which the next check confirms.
  EXPECT_EQ(
      linked.function("Mailvane_File_Write", {"x", file, "later", "Klingon-1"}).value.asText(),
      "ERROR: File_Write: Invalid FileExistsAction; specify \"Abort\", \"Overwrite\", "
      "\"Backup\", \"Append\", or \"Unique\".");
  EXPECT_EQ(readFile(file), "a\nb");
}

TEST(FileFunctionCallbacksTest, StepListsBecomeTexts) {
  LinkedFilePlugin linked;
  const std::string tabrix = linked.function("Mailvane_Folder_GetPath", {"Tabrix"}).value.asText();
  const std::string database =
      linked.function("Mailvane_Folder_GetPath", {"Database"}).value.asText();
  // The checks below tell the two choices apart by their paths, which works only if the paths
  // differ.
  EXPECT_NE(tabrix, database);
  // The function takes the folder as a word, the step as a number from a list. 2 stands for
  // "Tabrix"; 0, 10 and a missing number all fall back to "Database".
  EXPECT_EQ(linked.step("Mailvane Folder Get Path", {CalculationValue::number(2)}).value.asText(),
            tabrix);
  for (double choice : {0.0, 10.0})
    EXPECT_EQ(
        linked.step("Mailvane Folder Get Path", {CalculationValue::number(choice)}).value.asText(),
        database);
  EXPECT_EQ(linked.step("Mailvane Folder Get Path", {}).value.asText(), database);

  // This test has no dialog fixture, so it clears the shared panel state itself and checks the
  // queue at its end.
  TBXUIReset();
  TBXResetShownPanels();
  const struct {
    std::vector<CalculationValue> parameters;
    // The third parameter picks the panel: 2 opens the save panel, while 3 or no number at all
    // opens the open panel.
    const char *panel;
  } dialogs[] = {
      {{}, "open"},
      {{CalculationValue::text(""), CalculationValue::text(""), CalculationValue::number(3)},
       "open"},
      {{CalculationValue::text(""), CalculationValue::text(""), CalculationValue::number(2)},
       "save"},
  };
  for (const auto &test : dialogs) {
    queueCancel();
    const auto outcome = linked.step("Mailvane File Select With Dialog", test.parameters);
    // A cancelled file dialog is an error for the step. The folder function below answers an empty
    // text and no error when cancelled.
    EXPECT_EQ(outcome.error, 1552);
    EXPECT_EQ(outcome.value.asText(), "Mailvane Plus File Select With Dialog: Dialog cancelled.");
    EXPECT_EQ(TBXShownPanels().back().kind, test.panel);
  }
  queueCancel();
  const auto folder = linked.function("Mailvane_Folder_SelectWithDialog", {});
  EXPECT_EQ(folder.error, 0);
  EXPECT_EQ(folder.value.asText(), "");
  EXPECT_EQ(TBXUIPendingCount(), 0u);
}

TEST(FileFunctionCallbacksTest, ReadWithOnlyTheFileAndExportOfTheFirstParameter) {
  LinkedFilePlugin linked;
  writeFile(linked.tree() / "notes.txt", "some notes");
  // All parameters after the file are left out, so the read has to work with its defaults.
  const auto read = linked.function("Mailvane_File_Read", {linked.at("notes.txt")});
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.value.asText(), "some notes");
  // The first parameter is the value to export, and an empty text counts as an empty container.
  // "hello" is a text and goes to greeting.txt, with the extension added.
  EXPECT_EQ(linked.function("Mailvane_File_Export", {""}).value.asText(),
            "ERROR: File_Export: Container is empty.");
  fs::create_directories(linked.tree() / "out");
  EXPECT_EQ(linked.function("Mailvane_File_Export", {"hello", linked.at("out"), "greeting"})
                .value.asText(),
            "Exported file to: " + linked.at("out"));
  EXPECT_EQ(readFile(linked.tree() / "out" / "greeting.txt"), "hello");
}

// Another thread holds the configuration lock past the frame's ten seconds and lets go only after
// the call has answered.
TEST(FileFunctionCallbacksTest, ConfigurationLockTimeOutTouchesNoFile) {
  LinkedFilePlugin linked;
  writeFile(linked.tree() / "source.txt", "x");
  std::mutex mutex;
  std::condition_variable changed;
  // Two flags guarded by the mutex order the threads: held tells the test that the configuration
  // lock is taken, release tells the holder to let go. Using flags makes a wake-up that comes too
  // early harmless.
  bool held = false;
  bool release = false;
  std::thread holder([&] {
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    // Waiting gives up the mutex but not the configuration lock, so the test thread can go on
    // while the plug-in call stays blocked.
    changed.wait(lock, [&] { return release; });
    unlockPluginConfigLock();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The call must not begin before the other thread owns the lock, or the copy could get it
    // first and succeed.
    changed.wait(lock, [&] { return held; });
  }
  // Blocks until the time-out has passed, so this test takes about ten seconds.
  const auto answer =
      linked.function("Mailvane_File_Copy", {linked.at("source.txt"), linked.at("copy.txt")});
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The holder uses local variables of this test by reference, so it has to end before they do.
  // The checks follow the join, and a failing one can't leave the thread running.
  holder.join();
  EXPECT_EQ(answer.error, 0);
  EXPECT_EQ(answer.value.asText(), "ERROR: File_Copy: Could not get Plugin Config Lock: Timed out "
                                   "trying to get Plugin Config Lock.");
  // The lock is taken before the copy begins, so a time-out leaves no target file behind.
  EXPECT_FALSE(fs::exists(linked.tree() / "copy.txt"));
}

TEST(FileFunctionCallbacksTest, ExceptionsAreCaughtAndLogged) {
  LinkedFilePlugin linked;
  // The log is written only when debugging is on, so this comes before the failing calls.
  linked.debugOn();
  // The export's first look at its container fails inside the host interface.
  linked.harness().injectFault("Tb_Data_IsEmpty", 1, 2);
  const auto function = linked.function("Mailvane_File_Export", {"data", linked.at("")});
  // The fault is removed as soon as the call is over, so that it can't hit later host calls, and
  // it is set again for the step.
  linked.harness().clearFaults();
  EXPECT_EQ(function.error, 0);
  EXPECT_EQ(function.value.asText(), "ERROR: Plug-in Function caught an unhandled exception.");
  linked.harness().injectFault("Tb_Data_IsEmpty", 1, 2);
  const auto step = linked.step("Mailvane File Export", LinkedFilePlugin::values({"data", ""}));
  linked.harness().clearFaults();
  // An exception keeps the difference between the two kinds of call: error 0 for the function,
  // 1552 for the step. The text has a general prefix without the name of the function, unlike the
  // errors that the implementations report.
  EXPECT_EQ(step.error, 1552);
  EXPECT_EQ(step.value.asText(), "Mailvane Plus: Plug-in Function caught an unhandled exception.");
  const std::string log = linked.debugLog();
  const size_t caught = log.find("ERROR: Plug-in Function caught an unhandled exception.");
  ASSERT_NE(caught, std::string::npos) << log;
  // Finds the start of the log line that holds the message by searching backwards for a line
  // break; if there is none, the message is in the first line and the start is 0.
  const size_t newline = log.rfind('\n', caught);
  const size_t lineStart = newline == std::string::npos ? 0 : newline;
  // The name Plugin_FileMain must stand in the same line before the message. The call stack is
  // looked for only after the message, so an earlier entry can't satisfy the check.
  EXPECT_NE(log.substr(lineStart, caught - lineStart).find("Plugin_FileMain"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\tcallstack\t", caught), std::string::npos) << log;
}

} // namespace
