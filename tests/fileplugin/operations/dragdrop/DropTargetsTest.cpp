// Drop targets: what the function's switches and the steps install and remove, the record and
// rectangle the companion bundle receives, and the refusals.
#include "tests/fileplugin/operations/dragdrop/DropZoneFixture.h"

namespace {

using tbx_test::DropZoneTest;
using tbx_test::fakeDropZones;
using tbx_test::fieldAt;

using DropTargets = DropZoneTest;

// Three targets fit at once. A call with neither the add nor the stop switch answers 0 and
// installs nothing, and when both are given the add switch wins and nothing is removed. The target
// from that call already holds a place, so two more fit and the next one answers -4223.
TEST_F(DropTargets, SwitchesDecideWhatIsInstalledAndRemoved) {
  EXPECT_EQ(dragAndDrop("-CopyCursor -AllowMailDrops", "Sales", "Drop"), "0");
  EXPECT_TRUE(fakeDropZones().installed.empty());
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler -StopDragAndDrop", "Sales", "Drop"), "0");
  EXPECT_EQ(fakeDropZones().installed.size(), 1u);
  EXPECT_TRUE(fakeDropZones().removed.empty());
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "$$-4223");
  EXPECT_EQ(fakeDropZones().installed.size(), 3u);

  EXPECT_EQ(stopStep(), "0");
  EXPECT_EQ(fakeDropZones().removed.size(), 3u);
  // Zones are removed in the order they were installed. Comparing addresses works because the fake
  // keeps its zones in a deque, which does not move its elements when more are added at the end.
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(fakeDropZones().removed[index], &fakeDropZones().installed[index].view);
  // Three installations succeed again only because the stop step gave back all three places.
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(dragAndDrop("-StopDragAndDrop", "", ""), "0");
  EXPECT_EQ(fakeDropZones().removed.size(), 6u);
  // Stopping with nothing installed still answers 0, from the function and from the step, and the
  // count of removed zones stays at 6.
  EXPECT_EQ(dragAndDrop("-StopDragAndDrop", "", ""), "0");
  EXPECT_EQ(stopStep(), "0");
  EXPECT_EQ(fakeDropZones().removed.size(), 6u);
}

// An empty file name or script name answers -50 before the bundle is called. The step takes the
// file as its second parameter and the script as its third, so a list that ends early is refused
// like an empty name.
TEST_F(DropTargets, MissingNamesAndParametersAreRefused) {
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "", "Drop"), "$$-50");
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", ""), "$$-50");
  EXPECT_EQ(addStep({}), "$$-50");
  EXPECT_EQ(addStep({"", "Sales", ""}), "$$-50");
  EXPECT_TRUE(fakeDropZones().installed.empty());
}

// Unbinding sets both bundle functions to null, so the installation answers -4235. The table
// exists by then but its count stays 0, and the three installations after rebinding show that the
// refused one used up no place.
TEST_F(DropTargets, WithoutTheBundlesDragExportsNothingIsInstalledNorTakesAPlace) {
  bindDropZone(false);
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "$$-4235");
  EXPECT_EQ(varnel::existingDropTargetTable()->count, 0);
  EXPECT_EQ(dragAndDrop("-StopDragAndDrop", "", ""), "0");
  bindDropZone(true);
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
}

// With a non-zero answer the fake still notes the zone but sets no view in the record. The failed
// target keeps its place all the same: one failed and two good ones make three, so the next
// answers -4223. Stopping then reaches the bundle twice, once for each target that has a view.
TEST_F(DropTargets, AFailedInstallationKeepsItsPlaceUntilAllAreRemoved) {
  fakeDropZones().answer = -5600;
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "$$-5600");
  fakeDropZones().answer = 0;
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "$$-4223");
  // The record without a view is released without asking the bundle.
  EXPECT_EQ(stopStep(), "0");
  EXPECT_EQ(fakeDropZones().removed.size(), 2u);
}

class DropTargetsWithoutInterface : public DropZoneTest {
protected:
  // The fixture passes application type 3 to the host in place of its default 1, and with that
  // type the installation answers -4251 without reaching the bundle.
  DropTargetsWithoutInterface() : DropZoneTest(3) {}
};

TEST_F(DropTargetsWithoutInterface, AHostWithoutUserInterfaceIsRefused) {
  EXPECT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "$$-4251");
  EXPECT_TRUE(fakeDropZones().installed.empty());
}

// The bundle reads this record by byte offset, so a field that moves or changes size breaks the
// contract even if the plug-in still compiles. The offsets checked are 0 for the host version, 8
// for the result text, 16 for the target, 24 for the view, 32 and 33 for cursor and mail drops, 40
// for the pasteboard reader and 48 for scrolling.
TEST_F(DropTargets, TheBundleReceivesTheRecordAsLaidOut) {
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler -CopyCursor -AllowMailDrops -ScrollDropZone",
                        "Sales", "Drop", "10 20 110 220"),
            "0");
  ASSERT_EQ(fakeDropZones().installed.size(), 1u);
  const tbx_test::InstalledZone &zone = fakeDropZones().installed[0];
  EXPECT_EQ(fieldAt<int32_t>(zone, 0), varnel::gHostVersionCode);
  EXPECT_EQ(varnel::gHostVersionCode, 17000);
  const auto *table = varnel::existingDropTargetTable();
  ASSERT_NE(table, nullptr);
  const varnel::DropTargetRecord *target = table->records[0].get();
  EXPECT_EQ(fieldAt<CFMutableStringRef>(zone, 8), target->resultText);
  EXPECT_EQ(fieldAt<const void *>(zone, 16), target);
  // The fake writes the view into the record before copying it, so the copy holds the same address
  // that the target keeps for its later removal.
  EXPECT_EQ(fieldAt<const void *>(zone, 24), &zone.view);
  EXPECT_EQ(target->dropZoneView, &zone.view);
  EXPECT_EQ(zone.record[32], 1);
  EXPECT_EQ(zone.record[33], 1);
  EXPECT_EQ(fieldAt<varnel::ReadDropPasteboardCallback>(zone, 40), varnel::readDropPasteboard);
  EXPECT_EQ(zone.record[48], 1);
  // These are the gaps between the fields, and they must be zero rather than leftover memory.
  for (size_t offset : {4, 5, 6, 7, 34, 35, 36, 37, 38, 39, 49, 50, 51, 52, 53, 54, 55})
    EXPECT_EQ(zone.record[offset], 0) << "byte " << offset;
  EXPECT_EQ(zone.dropCallback, varnel::onDropCompleted);
}

// The text holds left, top, right and bottom, and the zone gets an origin and a size: 10 20 110
// 220 gives a width of 110 - 10 = 100 and a height of 220 - 20 = 200. A doubled space counts as an
// empty word worth 0, which shifts the rest: 10, 0, 20, 110 gives a width of 10 and a height of
// 110.
TEST_F(DropTargets, TheBoundsTextGivesTheZoneRectangle) {
  struct Case {
    const char *bounds;
    double x, y, width, height;
  };
  for (const Case &sample :
       {Case{"10 20 110 220", 10, 20, 100, 200}, Case{"10 0 110 220", 10, 0, 100, 220},
        Case{"", 0, 0, 0, 0}, Case{"10  20 110 220", 10, 0, 10, 110}}) {
    SCOPED_TRACE(sample.bounds);
    // Emptying the fake's list makes index 0 this case's zone. The stop step at the end of the
    // loop is needed too, since four cases would not fit into three places.
    fakeDropZones().installed.clear();
    ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop", sample.bounds), "0");
    ASSERT_EQ(fakeDropZones().installed.size(), 1u);
    const varnel::DropZoneBounds &bounds = fakeDropZones().installed[0].bounds;
    EXPECT_EQ(bounds.x, sample.x);
    EXPECT_EQ(bounds.y, sample.y);
    EXPECT_EQ(bounds.width, sample.width);
    EXPECT_EQ(bounds.height, sample.height);
    ASSERT_EQ(stopStep(), "0");
  }
}

// The step takes cursor, mail drops and scrolling as its fifth to seventh parameters. Setting one
// at a time shows that each reaches its own byte of the record, 32, 33 or 48, and no other.
TEST_F(DropTargets, TheStepSetsCursorMailDropsAndScrolling) {
  struct Case {
    const char *cursor, *mail, *scroll;
    unsigned char copyCursor, allowMore, scrolled;
  };
  for (const Case &sample :
       {Case{"0", "0", "0", 0, 0, 0}, Case{"1", "0", "0", 1, 0, 0}, Case{"0", "1", "0", 0, 1, 0},
        Case{"0", "0", "1", 0, 0, 1}, Case{"1", "1", "1", 1, 1, 1}}) {
    fakeDropZones().installed.clear();
    ASSERT_EQ(addStep({"", "Sales", "Drop", "", sample.cursor, sample.mail, sample.scroll}), "0");
    ASSERT_EQ(fakeDropZones().installed.size(), 1u);
    const tbx_test::InstalledZone &zone = fakeDropZones().installed[0];
    EXPECT_EQ(zone.record[32], sample.copyCursor);
    EXPECT_EQ(zone.record[33], sample.allowMore);
    EXPECT_EQ(zone.record[48], sample.scrolled);
    ASSERT_EQ(stopStep(), "0");
  }
  // Without the switches the function gives the link cursor and no mail drops.
  fakeDropZones().installed.clear();
  ASSERT_EQ(dragAndDrop("-AddDragAndDropHandler", "Sales", "Drop"), "0");
  EXPECT_EQ(fakeDropZones().installed[0].record[32], 0);
  EXPECT_EQ(fakeDropZones().installed[0].record[33], 0);
  EXPECT_EQ(fakeDropZones().installed[0].record[48], 0);
}

} // namespace
