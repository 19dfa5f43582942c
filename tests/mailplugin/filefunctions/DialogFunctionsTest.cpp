// Choosing a file or a folder through the functions: the panel each parameter set opens, what it
// answers when confirmed, and what a cancel answers.
#include "mailplugin/filefunctions/DialogFunctions.h"

#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"
#include "tests/mailplugin/support/PanelTestDriver.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

using Strings = std::vector<std::string>;

// The queued actions and the list of shown panels are shared by the whole process, so both are
// emptied before each test.
class DialogFunctionsTest : public FileFunctionTest {
protected:
  DialogFunctionsTest() {
    TBXUIReset();
    TBXResetShownPanels();
    writeFile(tree() / "report.txt", "text");
    writeFile(tree() / "picture.png", "png");
    fs::create_directories(tree() / "sub");
  }
  // An action still waiting means that a panel the test expected never opened. The queue is
  // emptied afterwards so that the leftover can't answer a panel of the next test.
  ~DialogFunctionsTest() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    TBXUIReset();
  }
  // Needs at least one shown panel, since back() on an empty list is undefined. It returns a copy,
  // which stays valid when later panels are recorded.
  TBXPanelRecord lastPanel() const { return TBXShownPanels().back(); }
};

TEST_F(DialogFunctionsTest, FileWithoutParametersOpensAnOpenPanel) {
  // The answer is queued before the call because the function comes back only after its panel has
  // been closed.
  queueCancel();
  CallOutcome outcome = callImplementation(File_SelectWithDialogImp, {});
  EXPECT_EQ(outcome.error, "Dialog cancelled.");
  EXPECT_EQ(lastPanel().kind, "open");
  EXPECT_EQ(lastPanel().prompt, "Choose");
  EXPECT_FALSE(lastPanel().hasAccessoryView);

  queueChoice(at("report.txt"));
  outcome = callImplementation(File_SelectWithDialogImp, {});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), at("report.txt"));
}

TEST_F(DialogFunctionsTest, FileTypesPromptAndStartFolder) {
  TypeMenuSeen seen;
  // The look at the type menu is queued before the choice: the actions run in order, and the
  // choice closes the panel.
  queueTypeMenuLook(&seen);
  queueChoice(at("picture.png"));
  // StartPath names a file, so the panel opens in its folder. Prompt and DialogType lose the white
  // space around them, including the CR, and FileTypes may be separated by semicolons or commas.
  const CallOutcome outcome =
      callImplementation(File_SelectWithDialogImp, {{"StartPath", at("report.txt")},
                                                    {"Prompt", "  Pick a picture \r"},
                                                    {"DialogType", " get file "},
                                                    {"FileTypes", "png;jpeg,txt"}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), at("picture.png"));
  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.kind, "open");
  EXPECT_EQ(panel.message, "Pick a picture");
  EXPECT_EQ(panel.directory, tree().string());
  EXPECT_EQ(seen.label, "Show:");
  EXPECT_EQ(seen.titles, (Strings{"All Readable Files", "PNG Image", "JPEG Image", "Text File"}));
  // The first menu entry allows all listed types together. "jpeg" stands for five extensions, so
  // three types give 1 + 5 + 1 = 7.
  EXPECT_EQ(seen.allowedBefore, (Strings{"png", "jpg", "jpeg", "jpe", "pjpeg", "jfif", "txt"}));
}

TEST_F(DialogFunctionsTest, PutFileOpensTheSavePanelAndUnknownTypesNone) {
  std::string proposed;
  TypeMenuSeen seen;
  queueTypeMenuLook(&seen);
  // Runs while the save panel is open and reads the name it proposes, which can't be read from the
  // result because the choice replaces it with new.txt.
  TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [&proposed] {
                proposed = appkit::utf8Of(shownPanel()->nameFieldStringValue().get());
              }});
  queueChoice(at("sub/new.txt"));
  const CallOutcome outcome = callImplementation(
      File_SelectWithDialogImp,
      {{"StartPath", at("report.txt")}, {"DialogType", " put file "}, {"FileTypes", "txt"}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), at("sub/new.txt"));
  EXPECT_EQ(lastPanel().kind, "save");
  EXPECT_EQ(seen.label, "Save As Type:");
  EXPECT_EQ(proposed, "report.txt");

  // The count is taken first so that the last line can show that a refused type opens no panel.
  // Nothing is queued for these calls either.
  const size_t shown = TBXShownPanels().size();
  for (const char *keyword : {"save as", "Folder"}) {
    const CallOutcome refused =
        callImplementation(File_SelectWithDialogImp, {{"DialogType", keyword}});
    // The keyword appears in the message in capitals, since it is converted before it is compared.
    // That is also why " put file " in lower case was accepted above.
    EXPECT_EQ(refused.error,
              "Unknown dialog type: " +
                  std::string(keyword == std::string("save as") ? "SAVE AS" : "FOLDER"));
  }
  EXPECT_EQ(TBXShownPanels().size(), shown);
}

TEST_F(DialogFunctionsTest, AStartPathThatCannotBeParsedIsReportedOnlyOnCancel) {
  queueChoice(at("report.txt"));
  // A start path that can't be read does not stop the dialog, and once a file is chosen the
  // problem is dropped. On cancel its error takes the place of "Dialog cancelled.".
  EXPECT_EQ(callImplementation(File_SelectWithDialogImp, {{"StartPath", "file:"}}).error, "");
  queueCancel();
  const std::string parseError =
      callImplementation(File_SelectWithDialogImp, {{"StartPath", "file:"}}).error;
  EXPECT_NE(parseError, "");
  EXPECT_NE(parseError, "Dialog cancelled.");
}

TEST_F(DialogFunctionsTest, FolderChooserAnswersAPathWithASlashAndCancelAnEmptyText) {
  // The folder chooser differs from the file dialog in two ways seen here: the prompt keeps its
  // blanks, and the path in the answer ends with a slash even though the choice had none.
  queueChoice(at("sub"));
  CallOutcome outcome = callImplementation(Folder_SelectWithDialogImp,
                                           {{"StartPath", at("report.txt")}, {"Prompt", " x "}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), at("sub") + "/");
  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.prompt, "Choose");
  EXPECT_EQ(panel.message, " x ");
  EXPECT_EQ(panel.directory, tree().string());
  EXPECT_TRUE(panel.canChooseDirectories);
  EXPECT_FALSE(panel.canChooseFiles);

  queueCancel();
  outcome = callImplementation(Folder_SelectWithDialogImp, {});
  EXPECT_EQ(outcome.error, "");
  // Cancelling is not an error for folders. The type is checked as well because an unset result
  // could also read as an empty text.
  EXPECT_EQ(outcome.result->type(), varTypeString);
  EXPECT_EQ(outcome.text(), "");
}

} // namespace
