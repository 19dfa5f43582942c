// The open, save and folder panels of file references, answered through the user-action driver:
// what each panel was given, its type menu and what the menu allows, the proposed names, the
// chosen type written back, and cancels that change nothing.
#include "mailplugin/gui/HLXFileRefDialogs.h"

#include <gtest/gtest.h>

#include "mailplugin/files/HLXFileRefEx.h"
#include "tests/mailplugin/support/PanelTestDriver.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

using Strings = std::vector<std::string>;

// Tests compare this as a list, so the order matters as well as the contents.
const Strings kJpegTypes = {"jpg", "jpeg", "jpe", "pjpeg", "jfif"};

// Turns short requests such as "PDF" into the entries a panel's type menu is built from. The list
// is rewritten in place by generateFileTypeList, and an empty request list is passed through the
// same call.
ucstringlist entries(const Strings &requests) {
  ucstringlist list;
  for (const std::string &request : requests)
    list.push_back(u(request));
  HLXFileRefEx::generateFileTypeList(&list, true);
  return list;
}

class PanelsTest : public ::testing::Test {
protected:
  // The scratch folder has to exist before the body runs, because folder() lies inside it.
  // Clearing the shown panels makes lastPanel() refer to this test's panels alone, and the three
  // files give the panels something real to choose.
  PanelsTest() : scratch("UTC") {
    TBXUIReset();
    TBXResetShownPanels();
    fs::create_directories(folder());
    writeFile(folder() / "photo.jpg", "jpeg");
    writeFile(folder() / "report.pdf", "pdf");
    writeFile(folder() / "report.txt", "txt");
  }
  // The count is checked before the reset, which would otherwise hide actions that no panel used
  // up.
  ~PanelsTest() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    TBXUIReset();
  }
  fs::path folder() const { return scratch.root() / "files"; }
  HLXFileRef reference(const fs::path &path) const { return HLXFileRef(u(path.string())); }
  // At least one panel must have been shown, since back() on an empty list is undefined. The
  // record is returned by value and stays valid when later panels are added.
  TBXPanelRecord lastPanel() const { return TBXShownPanels().back(); }

  ScratchEnvironment scratch;
};

// The dialog call does not return until the panel is answered, so the look at the menu and the
// choice are both queued first, in the order they are to happen.
TEST_F(PanelsTest, OpenPanelShowsTheTypeMenuAndFollowsItsChoice) {
  HLXFileRef file = reference(folder() / "report.txt");
  ucstringlist types = entries({"JPEG", "PDF"});
  // Kept to show that the dialog leaves the caller's entry list as it was.
  const ucstringlist typesBefore = types;
  const ucstring prompt = u("Pick one");
  TypeMenuSeen seen;
  queueTypeMenuLook(&seen, "Acrobat PDF File");
  queueChoice((folder() / "report.pdf").string());
  // An open panel's menu has an extra first row for all readable files, so the row is the index
  // plus one. Here -1 preselects row 0, and choosing the PDF entry in row 2 writes back 1.
  int16_t typeIndex = -1;
  ASSERT_TRUE(file.selectFileNameDialog(dialogTypeOpenFile, &types, &typeIndex, false, &prompt));
  EXPECT_EQ(utf8(file.pathAsString(pathStylePOSIX, true)), (folder() / "report.pdf").string());
  EXPECT_EQ(typeIndex, 1);
  EXPECT_EQ(types, typesBefore);

  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.kind, "open");
  EXPECT_EQ(panel.prompt, "Choose");
  EXPECT_EQ(panel.message, "Pick one");
  EXPECT_EQ(panel.directory, folder().string()); // a file starts in its folder
  EXPECT_TRUE(panel.canChooseFiles);
  EXPECT_FALSE(panel.canChooseDirectories);
  EXPECT_FALSE(panel.allowsMultipleSelection);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.label, "Show:");
  EXPECT_EQ(seen.titles, (Strings{"All Readable Files", "JPEG Image", "Acrobat PDF File"}));
  EXPECT_EQ(seen.selected, 0);
  // The first row allows the extensions of all entries joined in entry order: the five JPEG ones,
  // then pdf.
  Strings all = kJpegTypes;
  all.push_back("pdf");
  EXPECT_EQ(seen.allowedBefore, all);
  EXPECT_EQ(seen.allowedAfter, Strings{"pdf"});
  EXPECT_EQ(panel.allowedFileTypes, Strings{"pdf"});
}

// Index 0 selects row 1. Index 7 is beyond the two entries and is held to the last one, row 2,
// while -5 falls back to row 0. Whatever the start, choosing the first row writes back -1.
TEST_F(PanelsTest, OpenPanelPreselectionIsClampedAndAllReadableFilesGivesMinusOne) {
  const struct {
    int16_t typeIndex;
    long selected;
    Strings allowed;
  } cases[] = {{0, 1, kJpegTypes}, {7, 2, {"pdf"}}, {-5, 0, {}}};
  for (const auto &test : cases) {
    SCOPED_TRACE(test.typeIndex);
    HLXFileRef file = reference(folder());
    ucstringlist types = entries({"JPEG", "PDF"});
    TypeMenuSeen seen;
    queueTypeMenuLook(&seen, "All Readable Files");
    queueChoice((folder() / "photo.jpg").string());
    int16_t typeIndex = test.typeIndex;
    ASSERT_TRUE(file.selectFileNameDialog(dialogTypeOpenFile, &types, &typeIndex, false, nullptr));
    EXPECT_EQ(seen.selected, test.selected);
    // The -5 case starts on the row for all readable files and carries no expected list, so only
    // its row is compared.
    if (test.typeIndex >= 0) {
      EXPECT_EQ(seen.allowedBefore, test.allowed);
    }
    EXPECT_EQ(typeIndex, -1);
    EXPECT_EQ(lastPanel().directory, folder().string()); // a folder starts in itself
  }
}

TEST_F(PanelsTest, SavePanelProposesNamesWithTheChosenExtension) {
  // With an index, the allowed types start as those of the entry it names. Without one they stay
  // empty, even in the third case, where the menu is still shown. The last case has no entries and
  // therefore no menu.
  const struct {
    fs::path start;
    Strings requests;
    bool withIndex;
    std::string proposed;
    Strings allowed;
  } cases[] = {
      {folder() / "report.txt", {"PDF"}, true, "report.pdf", {"pdf"}},
      {folder(), {"PDF"}, true, ".pdf", {"pdf"}},
      {folder() / "new.doc", {"TXT", "PDF"}, false, "new.txt", {}},
      {folder() / "kept.name.txt", {}, false, "kept.name", {}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.proposed);
    HLXFileRef file = reference(test.start);
    ucstringlist types = entries(test.requests);
    TypeMenuSeen seen;
    queueTypeMenuLook(&seen);
    queueChoice((folder() / "out.pdf").string());
    // A save menu has no row for all files, so index 0 is also row 0.
    int16_t typeIndex = 0;
    ASSERT_TRUE(file.selectFileNameDialog(dialogTypeSaveFile, &types,
                                          test.withIndex ? &typeIndex : nullptr, false, nullptr));
    const TBXPanelRecord panel = lastPanel();
    EXPECT_EQ(panel.kind, "save");
    EXPECT_EQ(panel.directory, folder().string());
    EXPECT_EQ(seen.shown, !test.requests.empty());
    if (seen.shown) {
      EXPECT_EQ(seen.label, "Save As Type:");
      EXPECT_EQ(seen.selected, 0);
    }
    EXPECT_EQ(seen.allowedBefore, test.allowed);
    EXPECT_EQ(utf8(file.pathAsString(pathStylePOSIX, true)), (folder() / "out.pdf").string());
  }
  // The proposed name is what the panel's name field held before the choice replaced it.
  HLXFileRef file = reference(folder() / "report.txt");
  ucstringlist types = entries({"PDF"});
  std::string proposed;
  // Queued ahead of the cancel, so that it runs while the panel is still up and its name field can
  // be read. For report.txt with a PDF entry the old extension is replaced, which gives
  // report.pdf.
  TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [&proposed] {
                proposed = appkit::utf8Of(shownPanel()->nameFieldStringValue().get());
              }});
  queueCancel();
  EXPECT_FALSE(file.selectFileNameDialog(dialogTypeSaveFile, &types, nullptr, false, nullptr));
  EXPECT_EQ(proposed, "report.pdf");
}

// In a save menu the row and the index are the same number, so picking the second row writes back
// 1. In an open menu the same entry would sit one row lower.
TEST_F(PanelsTest, SaveMenuChoiceSetsTheAllowedTypesAndTheIndex) {
  HLXFileRef file = reference(folder() / "report.txt");
  ucstringlist types = entries({"TXT", "JPEG"});
  TypeMenuSeen seen;
  queueTypeMenuLook(&seen, "JPEG Image");
  // The file is chosen after the menu has changed, when the allowed types are the JPEG ones and
  // include jpeg.
  queueChoice((folder() / "picture.jpeg").string());
  int16_t typeIndex = 0;
  ASSERT_TRUE(file.selectFileNameDialog(dialogTypeSaveFile, &types, &typeIndex, false, nullptr));
  EXPECT_EQ(seen.titles, (Strings{"Text File", "JPEG Image"}));
  EXPECT_EQ(seen.allowedBefore, Strings{"txt"});
  EXPECT_EQ(seen.allowedAfter, kJpegTypes);
  EXPECT_EQ(typeIndex, 1);
}

TEST_F(PanelsTest, CancelAndUnknownTypesChangeNothing) {
  HLXFileRef file = reference(folder() / "report.txt");
  // A copy taken before any panel runs, against which the path list is compared after each cancel.
  const HLXFileRef before = file;
  ucstringlist types = entries({"JPEG"});
  int16_t typeIndex = 0;
  for (HLXFileRefDialogType type : {dialogTypeOpenFile, dialogTypeSaveFile}) {
    queueCancel();
    EXPECT_FALSE(file.selectFileNameDialog(type, &types, &typeIndex, false, nullptr));
    EXPECT_EQ(file.pathList(), before.pathList());
    EXPECT_EQ(typeIndex, 0);
    // A cancel is not an error, so the text stays empty and a caller can tell it from a real
    // failure.
    EXPECT_EQ(utf8(file.errorString()), "");
  }
  HLXFileRef folderReference = reference(folder());
  queueCancel();
  EXPECT_FALSE(folderReference.selectDirNameDialog(nullptr));
  EXPECT_EQ(folderReference.pathList(), reference(folder()).pathList());

  // A run nobody answers counts as Cancel.
  EXPECT_FALSE(file.selectFileNameDialog(dialogTypeOpenFile, &types, nullptr, false, nullptr));
  EXPECT_EQ(file.pathList(), before.pathList());

  // The count before the call shows that an unknown type is turned down without running a panel.
  const size_t shown = TBXShownPanels().size();
  EXPECT_FALSE(file.selectFileNameDialog(static_cast<HLXFileRefDialogType>(2), &types, nullptr,
                                         false, nullptr));
  EXPECT_EQ(utf8(file.errorString()), "Unknown Dialog Type.");
  EXPECT_EQ(TBXShownPanels().size(), shown);
}

TEST_F(PanelsTest, FolderPanelChoosesOneFolder) {
  // The folder is created first so that the choice names one that exists.
  fs::create_directories(folder() / "sub");
  // The reference starts at a file, and the panel is expected to open in the folder that holds it.
  HLXFileRef start = reference(folder() / "photo.jpg");
  const ucstring prompt = u("Where?");
  queueChoice((folder() / "sub").string());
  ASSERT_TRUE(start.selectDirNameDialog(&prompt));
  EXPECT_EQ(utf8(start.pathAsString(pathStylePOSIX, true)), (folder() / "sub").string());
  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.prompt, "Choose");
  EXPECT_EQ(panel.message, "Where?");
  EXPECT_EQ(panel.directory, folder().string());
  EXPECT_FALSE(panel.canChooseFiles);
  EXPECT_TRUE(panel.canChooseDirectories);
  EXPECT_FALSE(panel.hasAccessoryView);
}

TEST_F(PanelsTest, EntriesWithoutExtensionsShowNoMenu) {
  HLXFileRef file = reference(folder());
  // Neither entry counts as having extensions: the first has no separator, and the second lacks
  // the closing one. With nothing to offer, the panel gets no menu and no type limit, and the
  // caller's index of 5 is left alone.
  ucstringlist types = {u("Nothing"), u("Text|txt")};
  TypeMenuSeen seen;
  queueTypeMenuLook(&seen);
  queueChoice((folder() / "report.txt").string());
  int16_t typeIndex = 5;
  ASSERT_TRUE(file.selectFileNameDialog(dialogTypeOpenFile, &types, &typeIndex, false, nullptr));
  EXPECT_FALSE(seen.shown);
  EXPECT_TRUE(seen.allowedBefore.empty());
  EXPECT_EQ(typeIndex, 5);

  // "Text|txt|" has an extension field: "txt" loses its first character as a dot would.
  ucstringlist odd = {u("Text|txt|")};
  queueTypeMenuLook(&seen);
  queueChoice((folder() / "report.txt").string());
  // The only allowed extension is now "xt", so report.txt is not accepted and the dialog returns
  // false.
  EXPECT_FALSE(file.selectFileNameDialog(dialogTypeOpenFile, &odd, nullptr, false, nullptr));
  EXPECT_EQ(seen.allowedBefore, Strings{"xt"});
  // Empties the queue after the choice that was not accepted, because the destructor expects no
  // pending actions.
  TBXUIReset();
}

} // namespace
