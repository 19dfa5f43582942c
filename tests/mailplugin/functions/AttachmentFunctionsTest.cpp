// The members that attach files and inline images, from paths, container data or the open panel,
// and set the priority and the character set: what each answers, what the message then holds,
// and the temporary copies of container data that the session owns.
#include <gtest/gtest.h>

#include <AppKit/AppKit.h>

#include <filesystem>
#include <fstream>

#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/files/HLXFileRef.h"
#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"
#include "tests/mailplugin/support/PanelTestDriver.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

constexpr auto text = tbx_test::textValue;
constexpr auto number = tbx_test::numberValue;

// A one-pixel PNG and the first bytes of a JPEG, base64-encoded: the writer copies streams as they
// are, so only the kinds matter.
const char *const kPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
const char *const kJPEG = "/9j/4AAQSkZJRgABAQAAAQABAAD/2Q==";

class AttachmentFunctionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The doubles supply the Test_Files function that files() evaluates, so they are registered
    // before a test body runs.
    tbx_test::registerFamilyDoubles();
    folder = linked.scratch().root() / "files";
    std::filesystem::create_directories(folder);
    for (const char *name : {"one.txt", "two.txt", "three.txt"})
      std::ofstream(folder / name) << name;
  }

  // Error 0 is expected of every call made through here, including those that answer with
  // "ERROR:": the functions report a failure in their text, while some of the steps tested below
  // raise a real error number.
  std::string call(const std::string &name, const std::vector<CalculationValue> &parameters) {
    const tbx_host::CalculationOutcome outcome = linked.harness().callFunction(name, parameters);
    EXPECT_EQ(outcome.error, 0) << name;
    return outcome.value.asText();
  }
  std::string files() { return linked.text("Test_Files"); }
  std::string path(const char *name) const { return (folder / name).string(); }
  // The lines of the files double that begin with the part's label, without the label.
  std::vector<std::string> shownAs(const std::string &label) {
    std::vector<std::string> entries;
    // The added CR closes the last line, so the loop needs no special case for it. For
    // "attachment: a\rpriority: 3" the label "attachment" gives just "a"; an empty text gives one
    // empty line, which matches no label.
    const std::string all = files() + "\r";
    for (size_t start = 0, end; (end = all.find('\r', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = all.substr(start, end - start);
      // rfind with position 0 tests for a prefix only. Including the colon and space keeps a label
      // from matching a longer one that starts with the same letters.
      if (line.rfind(label + ": ", 0) == 0)
        entries.push_back(line.substr(label.size() + 2));
    }
    return entries;
  }

  LinkedEmailFunctions linked;
  std::filesystem::path folder;
};

TEST_F(AttachmentFunctionsTest, PathsAndAnswersOfTheAttachmentList) {
  struct Case {
    std::vector<CalculationValue> parameters;
    std::string answer;
    std::vector<std::string> attachments;
  };
  const std::string one = path("one.txt"), two = path("two.txt"), three = path("three.txt");
  // The rows run in order on one message, and each expected list builds on the rows before it, so
  // moving or adding a row changes what later ones must hold. Spaces around an entry and empty
  // lines are dropped. In "name=path" only the path must exist, and the name is kept; a
  // "CONTAINER:" entry is accepted without a file. The second parameter set to 1 appends,
  // otherwise the list is replaced.
  const std::vector<Case> cases = {
      {{text("/no/such/file\r" + two)}, "Added Attachment: " + two, {two}},
      // Nothing left names a file: an error, and the list stays as it was.
      {{text("/no/such/file\r/nor/this")}, "ERROR: SetAttachment: No Path Found.", {two}},
      {{text(one + "\r" + two + "\r" + three)},
       "Added Attachments:\r" + one + "\r" + two + "\r" + three,
       {one, two, three}},
      {{text("  named.txt=" + one + "  \rCONTAINER:Table::Photo\r\r")},
       "Added Attachments:\rnamed.txt=" + one + "\rCONTAINER:Table::Photo",
       {"named.txt=" + one, "CONTAINER:Table::Photo"}},
      {{text("missing.txt=/no/such/file")},
       "ERROR: SetAttachment: No Path Found.",
       {"named.txt=" + one, "CONTAINER:Table::Photo"}},
      {{text(three), number(1)},
       "Added Attachment: " + three,
       {"named.txt=" + one, "CONTAINER:Table::Photo", three}},
      {{text(""), number(1)},
       "No Attachments to Append.",
       {"named.txt=" + one, "CONTAINER:Table::Photo", three}},
      {{text("")}, "Attachments Cleared.", {}},
      {{}, "Attachments Cleared.", {}},
  };
  for (const Case &test : cases) {
    EXPECT_EQ(call("Mailvane_SetAttachment", test.parameters), test.answer) << test.answer;
    // The list is compared after failing rows as well, which is what proves that an error does not
    // empty it.
    EXPECT_EQ(shownAs("attachment"), test.attachments) << test.answer;
  }
}

TEST_F(AttachmentFunctionsTest, PathsAndAnswersOfTheInlineImageList) {
  const std::string one = path("one.txt"), two = path("two.txt");
  // Here the second parameter names the body part and the third asks for appending, while the
  // attachment function takes the append flag second.
  EXPECT_EQ(call("Mailvane_SetInlineImage", {text(one + "\r" + two), text("Text")}),
            "Added Inline Images:\r" + one + "\r" + two);
  EXPECT_EQ(shownAs("inline image"), (std::vector<std::string>{one, two}));
  // This call does not append, yet the two images must survive it, as the check after the next
  // call shows: the list is replaced only once a usable path is found.
  EXPECT_EQ(call("Mailvane_SetInlineImage", {text("/no/such/image.png")}),
            "ERROR: SetInlineImage: No Path Found.");
  EXPECT_EQ(call("Mailvane_SetInlineImage", {text(""), text(""), number(1)}),
            "No Inline Images to Append");
  EXPECT_EQ(shownAs("inline image"), (std::vector<std::string>{one, two}));
  EXPECT_EQ(call("Mailvane_SetInlineImage", {text(two), text("HTML"), number(1)}),
            "Added Inline Image: " + two);
  // The double lists the images of both parts under one label, and two.txt appears twice: a path
  // already in the list is not dropped.
  EXPECT_EQ(shownAs("inline image"), (std::vector<std::string>{one, two, two}));
  // Without parameters the images added for Text and for HTML both go, not only those of one part.
  EXPECT_EQ(call("Mailvane_SetInlineImage", {}), "Inline Images Cleared.");
  EXPECT_TRUE(shownAs("inline image").empty());
}

TEST_F(AttachmentFunctionsTest, StepsReplaceAndThePlainStepChecksNothing) {
  tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Add Attachment", {text("/no/such/file")});
  // The plain step takes the path as given, so a missing file gives neither an error nor a
  // different answer.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Added Attachment: /no/such/file");
  outcome = linked.step("Mailvane Add Attachment", {text(path("one.txt"))});
  // The step has no append flag: the missing path from the run before is gone and only the new one
  // is left.
  EXPECT_EQ(shownAs("attachment"), std::vector<std::string>{path("one.txt")});

  outcome = linked.step("Mailvane Add Attachment From Container", {text("/no/such/file")});
  // The container step does check paths. It fails with error 1552, puts its own name before the
  // message and leaves the earlier attachment in place.
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Add Attachment From Container: No Path Found.");
  EXPECT_EQ(shownAs("attachment"), std::vector<std::string>{path("one.txt")});
  outcome = linked.step("Mailvane Add Attachment From Container", {text(path("two.txt"))});
  EXPECT_EQ(outcome.value.asText(), "Added Attachment: " + path("two.txt"));
  EXPECT_EQ(shownAs("attachment"), std::vector<std::string>{path("two.txt")});

  // The inline image steps take a number ahead of the path, so the path is their second parameter.
  outcome = linked.step("Mailvane Add Inline Image", {number(0), text("/no/such/image.png")});
  EXPECT_EQ(outcome.value.asText(), "Added Inline Image: /no/such/image.png");
  outcome = linked.step("Mailvane Add Inline Image", {number(0), text(path("one.txt"))});
  // A single entry shows that this step replaces too: the missing image of the run before is no
  // longer listed.
  EXPECT_EQ(shownAs("inline image"), std::vector<std::string>{path("one.txt")});
  // An empty value clears the images and counts as success; only a value that names no file gives
  // "No Path Found".
  outcome = linked.step("Mailvane Add Inline Image From Container", {number(0), text("")});
  EXPECT_EQ(outcome.value.asText(), "Inline Images Cleared.");
  outcome = linked.step("Mailvane Add Inline Image From Container", {number(0), text("/nothing")});
  EXPECT_EQ(outcome.value.asText(),
            "Mailvane Plus Add Inline Image From Container: No Path Found.");
}

TEST_F(AttachmentFunctionsTest, ContainerDataBecomesTemporaryFilesTheSessionOwns) {
  // The call is evaluated as a formula because the container data has to come from Base64Decode
  // inside the same calculation.
  const std::string answer =
      linked.text("Mailvane_SetAttachment(Base64Decode(\"aGVsbG8=\"; \"hello.txt\"))");
  const std::string prefix = "Added Attachment: hello.txt=";
  ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
  // The entry has the form name=path, so what follows the prefix is the full path of the copy on
  // disk.
  const std::filesystem::path copy = answer.substr(prefix.size());
  EXPECT_EQ(copy.parent_path().filename(), "Mailvane Temp");
  std::ifstream stream(copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "hello");
  EXPECT_EQ(shownAs("temporary"), std::vector<std::string>{copy.string()});

  // Each call writes a new copy; replacing the list leaves the earlier one on disk.
  const std::string second =
      linked.text("Mailvane_SetAttachment(Base64Decode(\"aGVsbG8=\"; \"hello.txt\"))");
  // Data and name are the same in both calls, so the answers can differ only in the path of the
  // copy.
  EXPECT_NE(second, answer);
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(shownAs("temporary").size(), 2u);

  // Inline images: PNG data keeps its name, other data is written from its JPEG stream under a
  // bare path.
  const std::string png = linked.text("Mailvane_SetInlineImage(Base64Decode(\"" +
                                      std::string(kPNG) + "\"; \"dot.png\"))");
  EXPECT_EQ(png.rfind("Added Inline Image: dot.png=", 0), 0u) << png;
  const std::string jpeg = linked.text("Mailvane_SetInlineImage(Base64Decode(\"" +
                                       std::string(kJPEG) + "\"; \"photo.jpg\"))");
  // The slash right after the label and the missing "=" together show that photo.jpg was not kept
  // as a name, unlike dot.png above.
  EXPECT_EQ(jpeg.rfind("Added Inline Image: /", 0), 0u) << jpeg;
  EXPECT_EQ(jpeg.find('='), std::string::npos) << jpeg;
  // The paths are taken into a local list now, so the disk can be checked after the cleanup
  // without asking the session for them.
  const std::vector<std::string> temporary = shownAs("temporary");
  // Two text copies, the PNG and the JPEG make four. This is an assertion because the loop at the
  // end would pass without checking anything if the list were empty.
  ASSERT_EQ(temporary.size(), 4u);

  // The session's end deletes every copy.
  pluginVariablesCleanup(1);
  for (const std::string &file : temporary)
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

TEST_F(AttachmentFunctionsTest, PriorityByNameOrNumber) {
  // The rows share one message. An unknown name and numbers outside 1 to 5 answer with an empty
  // text and leave the priority alone, so the rows for "urgent", 0 and 6 still expect the 2 set
  // before them. Names ignore case and outer spaces, and a fraction is cut off: "2.5" becomes 2.
  // An empty or absent parameter sets 3.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *priority;
  } cases[] = {
      {{text("high")}, "Priority set to: High (2).", "2"},
      {{text("HiGhEsT")}, "Priority set to: Highest (1).", "1"},
      {{text(" 2 ")}, "Priority set to: High (2).", "2"},
      {{text("2.5")}, "Priority set to: High (2).", "2"},
      {{text("urgent")}, "", "2"},
      {{number(0)}, "", "2"},
      {{number(6)}, "", "2"},
      {{text("lowest")}, "Priority set to: Lowest (5).", "5"},
      {{number(4)}, "Priority set to: Low (4).", "4"},
      {{text("")}, "Priority Cleared. (Set to Normal (3).)", "3"},
      {{number(1)}, "Priority set to: Highest (1).", "1"},
      {{}, "Priority Cleared. (Set to Normal (3).)", "3"},
      {{text(" normal ")}, "Priority set to: Normal (3).", "3"},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call("Mailvane_SetPriority", test.parameters), test.answer) << test.answer;
    EXPECT_EQ(shownAs("priority"), std::vector<std::string>{test.priority}) << test.answer;
  }
}

TEST_F(AttachmentFunctionsTest, CharacterSetByNameAliasOrStepItem) {
  // The code is what the message holds afterwards, with -1 for no set chosen. Names are matched
  // without regard to case or outer spaces, and the answer gives the set's standard name, not the
  // text passed in: " LATIN1 " answers ISO-8859-1.
  const struct {
    const char *name;
    const char *answer;
    const char *code;
  } cases[] = {
      {"utf8", "CharSet set to: UTF-8", "1"},
      {" LATIN1 ", "CharSet set to: ISO-8859-1", "2"},
      {"koi8-r", "CharSet set to: KOI8-R", "23"},
      // An unknown name unsets what was there before.
      {"klingon", "ERROR: SetCharSet: Unknown Character Set: klingon", "-1"},
      {"ISO-2022-JP", "CharSet set to: ISO-2022-JP", "6"},
      {"", "CharSet Cleared. (Using Default CharSet from Configuration Dialog.)", "-1"},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call("Mailvane_SetCharSet", {text(test.name)}), test.answer) << test.name;
    EXPECT_EQ(shownAs("charset"), std::vector<std::string>{test.code}) << test.name;
  }

  // Clearing takes the preference as it stands.
  linked.setPreference("CharSet", "ISO-8859-2");
  EXPECT_EQ(call("Mailvane_SetCharSet", {text("")}),
            "CharSet Cleared. (Using Default CharSet from Configuration Dialog.)");
  // The answer is the same as in the table's last row, but the code is now 4 and not -1, so the
  // text alone does not tell which set is in use.
  EXPECT_EQ(shownAs("charset"), std::vector<std::string>{"4"});

  // The step takes a position in its list, which is not the code seen above: item 3 gives the set
  // with code 2 and item 24 the one with code 23, but item 11 gives ISO-2022-JP, whose code is 6.
  // No parameter and item 26 both give UCS-2.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
  } steps[] = {
      {{number(3)}, "CharSet set to: ISO-8859-1"},   {{}, "CharSet set to: UCS-2"},
      {{number(24)}, "CharSet set to: KOI8-R"},      {{number(26)}, "CharSet set to: UCS-2"},
      {{number(11)}, "CharSet set to: ISO-2022-JP"},
  };
  for (const auto &test : steps) {
    const tbx_host::CalculationOutcome outcome =
        linked.step("Mailvane Set Character Set", test.parameters);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.value.asText(), test.answer);
  }
}

// The members that show the open panel, answered through the user-action driver.
class AttachmentDialogTest : public AttachmentFunctionsTest {
protected:
  // The base SetUp must come first, since it sets and creates the folder that two.png is written
  // into. The reset drops actions and reports an earlier test may have left.
  void SetUp() override {
    AttachmentFunctionsTest::SetUp();
    TBXUIReset();
    std::ofstream(folder / "two.png") << "two.png";
  }
  // The checks come before the reset, which would otherwise wipe what they look at. front() is
  // reached only when the list is not empty, because googletest evaluates the streamed text only
  // on failure.
  void TearDown() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
  }

  // The entry a chosen file becomes: its path in the stored form.
  std::string stored(const char *name) const {
    return ucstringToUTF8String(
        HLXFileRef(ucstringFromUTF8String(path(name))).pathAsString(pathStyleStored, true));
  }
  // What the panel showed: its message and the folder it opened in.
  void lookAtPanel(std::string *message, std::string *folderShown) {
    // The callback runs later, while the member under test shows its panel, and writes through the
    // captured pointers, so both strings must outlive that call.
    TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [message, folderShown] {
                  NSSavePanel *panel = tbx_test::shownPanel();
                  // With no panel on screen the strings stay as they were, and the comparisons in
                  // the test fail instead of the callback crashing.
                  if (panel == nullptr)
                    return;
                  *message = appkit::utf8Of(panel->message().get());
                  NSRef<CFURLRef> url = panel->directoryURL();
                  // Starting empty means a panel without a folder is reported as an empty text.
                  char path[4096] = "";
                  if (url)
                    CFURLGetFileSystemRepresentation(url.get(), true,
                                                     reinterpret_cast<UInt8 *>(path), sizeof path);
                  *folderShown = path;
                }});
  }
};

TEST_F(AttachmentDialogTest, AnAttachmentChosenInThePanel) {
  std::string message, folderShown;
  // The look is queued ahead of the choice because choosing a file closes the panel.
  lookAtPanel(&message, &folderShown);
  tbx_test::queueChoice(path("one.txt"));
  EXPECT_EQ(call("Mailvane_SetAttachmentWithDialog", {text(folder.string()), text("  Pick one  ")}),
            "Added Attachment: " + path("one.txt"));
  // The spaces around the message are trimmed before the panel shows it.
  EXPECT_EQ(message, "Pick one");
  EXPECT_EQ(folderShown, folder.string());
  // The answer shows the plain path, while the message keeps the stored form, hence the two
  // different helpers.
  EXPECT_EQ(shownAs("attachment"), std::vector<std::string>{stored("one.txt")});

  // Appended, then cancelled with Append: nothing changes.
  tbx_test::queueChoice(path("two.png"));
  EXPECT_EQ(call("Mailvane_SetAttachmentWithDialog", {text(""), text(""), number(1)}),
            "Added Attachment: " + path("two.png"));
  // The folder passed with this call does not exist, but that is not what is reported: the panel
  // still opens and the cancel decides the answer.
  tbx_test::queueCancel();
  EXPECT_EQ(
      call("Mailvane_SetAttachmentWithDialog", {text("/no/such/folder"), text(""), number(1)}),
      "ERROR: SetAttachmentWithDialog: Dialog Canceled.");
  EXPECT_EQ(shownAs("attachment"),
            (std::vector<std::string>{stored("one.txt"), stored("two.png")}));
  // Without Append the list is emptied before the panel shows, also when it is cancelled.
  tbx_test::queueCancel();
  EXPECT_EQ(call("Mailvane_SetAttachmentWithDialog", {}),
            "ERROR: SetAttachmentWithDialog: Dialog Canceled.");
  EXPECT_TRUE(shownAs("attachment").empty());

  // The step replaces the list on every run and reports a cancel as its error.
  tbx_test::queueChoice(path("one.txt"));
  tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Add Attachment From Dialog", {text(""), text("Attach")});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Added Attachment: " + path("one.txt"));
  tbx_test::queueCancel();
  outcome = linked.step("Mailvane Add Attachment From Dialog", {});
  // The cancel is a real error here, unlike in the function, and the attachment of the run before
  // is gone because the step never appends.
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Add Attachment From Dialog: Dialog Canceled.");
  EXPECT_TRUE(shownAs("attachment").empty());
}

TEST_F(AttachmentDialogTest, AnInlineImageChosenInThePanel) {
  tbx_test::queueChoice(path("two.png"));
  EXPECT_EQ(call("Mailvane_SetInlineImageWithDialog", {text("Text"), text(folder.string())}),
            "Added Inline Image: " + path("two.png"));
  EXPECT_EQ(shownAs("inline image"), std::vector<std::string>{stored("two.png")});
  tbx_test::queueCancel();
  // The append flag is the fourth parameter, one later than for attachments, because the body part
  // comes first. With it set, a cancel keeps the image chosen before.
  EXPECT_EQ(call("Mailvane_SetInlineImageWithDialog", {text(""), text(""), text(""), number(1)}),
            "No Inline Image Added: Dialog Canceled.")
      << "no error for inline images";
  EXPECT_EQ(shownAs("inline image"), std::vector<std::string>{stored("two.png")});
  tbx_test::queueCancel();
  // Without the append flag a cancel still empties the list, as it does for attachments.
  EXPECT_EQ(call("Mailvane_SetInlineImageWithDialog", {}),
            "No Inline Image Added: Dialog Canceled.");
  EXPECT_TRUE(shownAs("inline image").empty());

  tbx_test::queueChoice(path("two.png"));
  tbx_host::CalculationOutcome outcome = linked.step("Mailvane Add Inline Image From Dialog",
                                                     {number(0), text(folder.string()), text("")});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Added Inline Image: " + path("two.png"));
  tbx_test::queueCancel();
  outcome = linked.step("Mailvane Add Inline Image From Dialog", {number(0)});
  // A cancelled step answers error 0 for inline images, where the attachment step gives 1552; a
  // script can tell the cancel only from the text.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "No Inline Image Added: Dialog Canceled.");
  EXPECT_TRUE(shownAs("inline image").empty());
}

} // namespace
