// The select-file and folder panels through the user-action driver: what is chosen comes back as
// HFS paths, and the switches and defaults reach the panel.
#include "tests/fileplugin/operations/panels/PanelsFixture.h"

namespace {

using namespace panels_test;

using SelectPanels = PanelsTest;

// Queues choices for the select-file and select-folder panels and compares the answer, the panel's
// recorded settings and the driver's reports. A refused choice answers -1 exactly as a cancel
// does, so the refusal tests also search the reports for the reason. Several tests repeat the same
// choice with and without a switch, so that the different result can be put down to the switch.
TEST_F(SelectPanels, SeveralFilesComeBackInThePanelsOrderSeparatedByOneReturn) {
  // Queued against the alphabet, so a sorted result would be noticed.
  choose({path("b.txt"), path("a.txt")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"-AllowMultipleFiles", "Pick two", hfsOf(folder)}),
            hfs("b.txt") + "\r" + hfs("a.txt"));
  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.kind, "open");
  EXPECT_EQ(panel.message, "Pick two");
  EXPECT_EQ(panel.prompt, "Select");
  EXPECT_EQ(panel.directory, folder.string());
  EXPECT_TRUE(panel.allowsMultipleSelection);
  EXPECT_TRUE(panel.canChooseFiles);
  EXPECT_FALSE(panel.canChooseDirectories);
  EXPECT_FALSE(panel.canCreateDirectories);
  EXPECT_TRUE(panel.showsHiddenFiles);
  EXPECT_FALSE(panel.treatsFilePackagesAsDirectories);
  EXPECT_TRUE(panel.resolvesAliases);
  EXPECT_TRUE(panel.hasDelegate);
  EXPECT_TRUE(panel.allowedFileTypes.empty());

  // Without the switch the panel takes one file only.
  choose({path("b.txt"), path("a.txt")});
  // Two files are refused as a whole; the first is not taken on its own.
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", "Pick", hfsOf(folder)}), "$$-1");
  EXPECT_NE(reports().find("takes one file"), std::string::npos);
}

TEST_F(SelectPanels, AChosenFolderEndsWithAColonAndFilesAreNotFolders) {
  choose({path("sub")});
  // The final colon marks a folder; paths of chosen files come back without it.
  EXPECT_EQ(call("VnFile_SelectFolderDialog", {"", "", hfsOf(folder)}), hfs("sub") + ":");
  TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.title, "Choose a Folder");
  // With an empty message parameter the folder panel shows none, whereas the file panel falls back
  // to "Select a file."
  EXPECT_EQ(panel.message, "");
  EXPECT_EQ(panel.prompt, "Select");
  EXPECT_FALSE(panel.canChooseFiles);
  EXPECT_TRUE(panel.canChooseDirectories);
  EXPECT_TRUE(panel.canCreateDirectories);

  choose({path("a.txt")});
  EXPECT_EQ(call("VnFile_SelectFolderDialog", {"", "Where to?"}), "$$-1");
  EXPECT_NE(reports().find("does not let"), std::string::npos);
  EXPECT_EQ(lastPanel().message, "Where to?");

  choose({path("sub")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), "$$-1");
  EXPECT_NE(reports().find("does not let"), std::string::npos);
}

TEST_F(SelectPanels, HiddenItemsCanBeChosenOnlyWhileInvisiblesAreShown) {
  // One is hidden by its leading dot, the other only by its Finder flag.
  for (const char *name : {".dot.txt", "flagged.txt"}) {
    choose({path(name)});
    EXPECT_EQ(call("VnFile_SelectFileDialog", {"-HideInvisibles", ""}), "$$-1") << name;
    EXPECT_NE(reports().find("hidden"), std::string::npos) << name;
    EXPECT_FALSE(lastPanel().showsHiddenFiles);
    choose({path(name)});
    EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), hfs(name)) << name;
  }
}

TEST_F(SelectPanels, PackagesAreChosenOnlyWithSelectPackagesAndOpenedOnlyWithOpenPackages) {
  choose({path("Tool.app")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), "$$-1");
  EXPECT_NE(reports().find("delegate disables"), std::string::npos);

  choose({path("Tool.app")});
  // The switch is written in lower case and still counts.
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"-selectpackages", ""}), hfs("Tool.app"));
  // The delegate is what disables packages, so allowing them means installing none.
  EXPECT_FALSE(lastPanel().hasDelegate);

  // Selecting and opening are separate permissions: a package that may be chosen still cannot be
  // entered.
  browse(path("Tool.app"));
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"-SelectPackages", ""}), "$$-1");
  EXPECT_NE(reports().find("does not open packages"), std::string::npos);
  choose({path("Tool.app/Contents/Info.plist")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), "$$-1");
  EXPECT_NE(reports().find("inside the package"), std::string::npos);

  // The names after the first are relative: Contents is looked up in Tool.app and Info.plist in
  // Contents, as the browsed folders and the answer below confirm.
  browse(path("Tool.app"));
  browse("Contents");
  choose({"Info.plist"});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"-OpenPackages", ""}),
            hfsOf(folder / "Tool.app" / "Contents" / "Info.plist"));
  const TBXPanelRecord panel = lastPanel();
  EXPECT_TRUE(panel.treatsFilePackagesAsDirectories);
  EXPECT_EQ(panel.browsedFolders,
            (std::vector<std::string>{path("Tool.app"), path("Tool.app/Contents")}));
}

TEST_F(SelectPanels, AnAliasGivesItsTargetUnlessAliasesAreKept) {
  choose({path("a alias")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), hfs("a.txt"));
  choose({path("a alias")});
  // The same choice now gives the alias's own path instead of the target's.
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"-DontResolveAlias", ""}), hfs("a alias"));
  EXPECT_FALSE(lastPanel().resolvesAliases);
}

TEST_F(SelectPanels, TheDefaultTypeListFiltersTheSelectFilePanelOnly) {
  // Of the two lines only the pattern *.txt reaches the panel, as the extension txt; TEXT adds
  // nothing to its list.
  EXPECT_EQ(call("VnFile_SetDefaultType", {"", "TEXT\r*.txt"}), "0");
  choose({path("c.csv")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), "$$-1");
  EXPECT_NE(reports().find("does not allow the type"), std::string::npos);
  EXPECT_EQ(lastPanel().allowedFileTypes, std::vector<std::string>{"txt"});
  // Folders stay open to browse.
  browse(path("sub"));
  choose({path("a.txt")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), hfs("a.txt"));

  choose({path("c.csv")});
  // The contents panel ignores the list: c.csv is accepted and its content, the letter c, comes
  // back.
  EXPECT_EQ(call("VnFile_ContentsDialog", {""}), "c");
  EXPECT_TRUE(lastPanel().allowedFileTypes.empty());

  // An empty list removes the filter, so the same c.csv that was refused is now accepted.
  EXPECT_EQ(call("VnFile_SetDefaultType", {"", ""}), "0");
  choose({path("c.csv")});
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", ""}), hfs("c.csv"));
  EXPECT_TRUE(lastPanel().allowedFileTypes.empty());
}

TEST_F(SelectPanels, AStartFolderThatDoesNotExistLeavesTheStartToThePanel) {
  choose({path("a.txt")});
  // A missing start folder is not an error: the panel still opens, with no directory set.
  EXPECT_EQ(call("VnFile_SelectFileDialog", {"", "", hfs("missing") + ":"}), hfs("a.txt"));
  EXPECT_EQ(TBXShownPanels().size(), 1u);
  EXPECT_EQ(lastPanel().directory, "");
  EXPECT_EQ(lastPanel().message, "Select a file.");
}

TEST_F(SelectPanels, TheStepsCheckBoxesBecomeSwitches) {
  struct Case {
    double multiple, invisibles, packageSelection, packageNavigation;
    bool allowsMultiple, showsHidden, hasDelegate, opensPackages;
  };
  // The first case gives several files, no hidden items, no delegate and open packages; the second
  // flips each box and each result. hasDelegate runs opposite to its box, because selecting
  // packages means leaving the delegate out.
  const Case cases[] = {{1, 0, 1, 1, true, false, false, true},
                        {0, 1, 0, 0, false, true, true, false}};
  for (const Case &test : cases) {
    // A cancel is enough, since only the settings of the panel matter.
    cancel();
    EXPECT_EQ(step("Show Select File Dialog",
                   {CalculationValue::text(""), CalculationValue::text("Pick"),
                    CalculationValue::text(hfsOf(folder)), CalculationValue::number(test.multiple),
                    CalculationValue::number(test.invisibles),
                    CalculationValue::number(test.packageSelection),
                    CalculationValue::number(test.packageNavigation)}),
              "$$-1");
    const TBXPanelRecord panel = lastPanel();
    EXPECT_EQ(panel.allowsMultipleSelection, test.allowsMultiple);
    EXPECT_EQ(panel.showsHiddenFiles, test.showsHidden);
    EXPECT_EQ(panel.hasDelegate, test.hasDelegate);
    EXPECT_EQ(panel.treatsFilePackagesAsDirectories, test.opensPackages);
    EXPECT_EQ(panel.message, "Pick");
  }
  choose({path("sub")});
  EXPECT_EQ(
      step("Show Select Folder Dialog", {CalculationValue::text(""), CalculationValue::text(""),
                                         CalculationValue::text(hfsOf(folder))}),
      hfs("sub") + ":");
}

} // namespace
