// Drops on a zone: the text reaching the target's script at the next idle message, the retry
// under the file's extension, and shutdown with targets and a waiting drop.
#include "tests/fileplugin/operations/dragdrop/DropZoneFixture.h"

namespace {

using tbx_test::DropZoneTest;
using tbx_test::fakeDropZones;

using Drops = DropZoneTest;

// A drop only stores its text and empties the zone's result text, so the next drop starts clean.
// The script starts from an idle message of level 3 or lower; level 4 leaves the drop waiting.
TEST_F(Drops, TheScriptRunsWithTheDropTextAtTheNextLowIdleMessage) {
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  const auto &zone = fakeDropZones().installed[0];
  const std::string text = "Macintosh HD:Users:a:One.txt\rMacintosh HD:Users:a:Two.txt\r"
                           "Macintosh HD:Users:a:Folder:";
  drop(zone, text);
  EXPECT_EQ(resultTextOf(zone), "");
  EXPECT_TRUE(scripts().empty());
  idle(4);
  EXPECT_TRUE(scripts().empty());
  idle(3);
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0].fileName, "Sales");
  EXPECT_EQ(scripts()[0].scriptName, "Drop");
  EXPECT_EQ(scripts()[0].control, 3);
  EXPECT_TRUE(scripts()[0].hasParameter);
  EXPECT_EQ(scripts()[0].parameter, text);
  // A lower level would also run a waiting drop, so the unchanged count shows that the first run
  // used it up. The target's stored text is emptied as well.
  idle(0);
  EXPECT_EQ(scripts().size(), 1u);
  EXPECT_EQ(varnel::existingDropTargetTable()->records[0]->dropResult->GetSize(), 0u);
}

// There is one waiting drop for all targets, not one for each. The second drop replaces the first,
// so the script First never starts, and Second gets its own text.
TEST_F(Drops, OnlyTheLastOfTwoDropsRunsAndOnTheRightTarget) {
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "First"), "0");
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Second"), "0");
  drop(fakeDropZones().installed[0], "Macintosh HD:a");
  drop(fakeDropZones().installed[1], "Macintosh HD:b");
  idle(1);
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0].scriptName, "Second");
  EXPECT_EQ(scripts()[0].parameter, "Macintosh HD:b");
}

// The host answers error 100 for the plain name, and the plug-in asks again with an extension
// chosen by host version: 12000 and 17010 give .tbs12, while 11990 gives .tb7. The name Sales
// meets the same error but is asked for only once.
TEST_F(Drops, AMissingFileIsAskedForOnceMoreUnderItsExtension) {
  struct Case {
    const char *file;
    int32_t hostVersionCode;
    std::vector<std::string> asked;
  };
  for (const Case &sample :
       {Case{"Sales.Q1", 17010, {"Sales.Q1", "Sales.Q1.tbs12"}},
        Case{"Sales.Q1", 12000, {"Sales.Q1", "Sales.Q1.tbs12"}},
        Case{"Sales.Q1", 11990, {"Sales.Q1", "Sales.Q1.tb7"}}, Case{"Sales", 17010, {"Sales"}}}) {
    SCOPED_TRACE(std::string(sample.file) + " " + std::to_string(sample.hostVersionCode));
    tbx_test::LinkedVarnelPlugin &plugin = plugin_;
    // The host's list of requests grows over all cases, so each case compares only what was added
    // after this count.
    const size_t before = plugin.host().startScriptRequests().size();
    plugin.host().setStartScriptErrorForFile(sample.file, 100);
    varnel::gHostVersionCode = sample.hostVersionCode;
    fakeDropZones().installed.clear();
    ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", sample.file, "Drop"), "0");
    drop(fakeDropZones().installed[0], "Macintosh HD:x");
    idle();
    std::vector<std::string> asked;
    for (size_t index = before; index < plugin.host().startScriptRequests().size(); ++index)
      asked.push_back(plugin.host().startScriptRequests()[index].fileName);
    EXPECT_EQ(asked, sample.asked);
    ASSERT_EQ(stopStep(), "0");
  }
}

// Removing the targets also drops the waiting text.
TEST_F(Drops, TargetsRemovedBeforeTheIdleMessageRunNoScript) {
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  drop(fakeDropZones().installed[0], "Macintosh HD:a");
  ASSERT_EQ(stopStep(), "0");
  idle();
  EXPECT_TRUE(scripts().empty());
  // With a new target in place, a drop that had outlived the removal could start this target's
  // script at the next idle message.
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  idle();
  EXPECT_TRUE(scripts().empty());
}

// Shutdown takes the same way out as the stop step, asking the bundle to remove each view in
// order, and then the table itself is gone.
TEST_F(Drops, ShutdownRemovesEveryZoneAndForgetsTheWaitingDrop) {
  for (int index = 0; index < 3; ++index)
    ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  drop(fakeDropZones().installed[2], "Macintosh HD:a");
  plugin_.shutdown();
  ASSERT_EQ(fakeDropZones().removed.size(), 3u);
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(fakeDropZones().removed[index], &fakeDropZones().installed[index].view);
  EXPECT_EQ(varnel::existingDropTargetTable(), nullptr);
  // Called directly, because a late idle message may come after shutdown; it has to cope with the
  // missing table and start nothing.
  varnel::runPendingDropScript();
  EXPECT_TRUE(scripts().empty());
}

} // namespace
