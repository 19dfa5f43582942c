// Whole dialogs laid out in the system font against their golden dumps: labelled edit rows with a
// button row, a titled framed box, and a tab control of two pages. TBX_UPDATE_GOLDEN=1 rewrites
// the files after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutDump.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Golden files are found through the source tree, so a run that rewrites them changes the
// checked-in copies. Each builder below fills an empty layout and ends with the shared button row;
// the test then lays it out, dumps it as text and compares that with the file named after the
// dialog, such as tabs.txt.
const fs::path kGolden = fs::path(TBX_SOURCE_DIR) / "tests/mailplugin/gui/golden";

// Uses the IDs 90, 91, 1 and 2 in whichever dialog calls it, so the builders keep their own IDs
// clear of these. The fill goes in ahead of the buttons because children are laid out in the order
// they are added.
void addButtonRow(DWLayout &layout, DWLayoutIterator parent) {
  DWLayoutIterator row = layout.addHBox(parent, 90);
  layout.addFill(row, 91);
  DWLayoutIterator cancel = layout.addButton(row, 2, u("Cancel"));
  cancel->_setFeatures(dwFeatureButtonCancel | dwFeatureButtonCloses);
  DWLayoutIterator ok = layout.addButton(row, 1, u("OK"));
  ok->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCloses);
}

void buildEditRows(DWLayout &layout) {
  DWLayoutIterator root = layout.setupLayout(100, true);
  const char *captions[] = {"Name:", "E-mail address:", "Password:"};
  for (int row = 0; row < 3; ++row) {
    // The row number is added to a separate base for each kind of node: the second row is box 11,
    // caption 21 and edit 31. More than ten rows would make the ranges overlap.
    DWLayoutIterator line = layout.addHBox(root, 10 + row);
    DWLayoutIterator caption = layout.addLabel(line, 20 + row, u(captions[row]));
    caption->setMinWidth(110);
    caption->_setFeatures(dwFeatureLabelRightAligned);
    DWLayoutIterator edit = layout.addEdit(line, 30 + row);
    edit->setMinWidth(220);
    // The password bit is joined to the bits addEdit already gave, since _setFeatures alone would
    // replace them. The cast is needed because | yields an int.
    if (row == 2)
      edit->_setFeatures(static_cast<int16_t>(edit->features() | dwFeatureEditPassword));
  }
  addButtonRow(layout, root);
}

void buildFramedBox(DWLayout &layout) {
  DWLayoutIterator root = layout.setupLayout(100, true);
  DWLayoutIterator box = layout.addVBox(root, 10);
  box->_setFeatures(dwFeatureBoxBorder);
  box->mutableText() = u("Server");
  layout.addCheckBox(box, 11, u("Use a secure connection (TLS)"));
  DWLayoutIterator group = layout.addHBox(box, 12);
  // The radio group starts as a plain row box and is turned into its real kind here; its buttons
  // are text items, not child nodes.
  group->setType(dwloRadioGroup);
  group->mutableItems() = {u("Plain login"), u("CRAM-MD5"), u("No authentication")};
  DWLayoutIterator port = layout.addHBox(box, 13);
  layout.addLabel(port, 14, u("Port:"));
  DWLayoutIterator ports = layout.addComboBox(port, 15);
  ports->mutableItems() = {u("25"), u("465"), u("587")};
  layout.addLabel(root, 16, u("Settings take effect with the next message sent."));
  addButtonRow(layout, root);
}

void buildTabs(DWLayout &layout) {
  DWLayoutIterator root = layout.setupLayout(100, true);
  DWLayoutIterator tabs = layout.addTabControl(root, 10);
  DWLayoutIterator general = layout.addTab(tabs, 11, u("General"), true);
  layout.addLabel(general, 12, u("Sender address\nused for every message"));
  layout.addEdit(general, 13);
  layout.addCheckBox(general, 14, u("Keep a copy"));
  DWLayoutIterator advanced = layout.addTab(tabs, 20, u("Advanced"), true);
  DWLayoutIterator list = layout.addListBox(advanced, 21);
  list->setMinHeight(120);
  layout.addSeparator(advanced, 22);
  layout.addProgressBar(advanced, 23);
  addButtonRow(layout, root);
}

TEST(DWLayoutGolden, FixtureDialogsMatchTheirDumps) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The font must be set before the first layout, because the dumps hold sizes measured in it.
  scratch.set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
  const struct {
    const char *name;
    void (*build)(DWLayout &);
  } dialogs[] = {
      {"edit-rows", buildEditRows},
      {"framed-box", buildFramedBox},
      {"tabs", buildTabs},
  };
  const char *update = std::getenv("TBX_UPDATE_GOLDEN");
  for (const auto &dialog : dialogs) {
    DWLayout layout;
    dialog.build(layout);
    layout.layoutWindow(nullptr);
    const std::string dump = describeLayout(layout);
    const fs::path file = kGolden / (std::string(dialog.name) + ".txt");
    // Writing comes before the comparison, so an updating run reads back what it has just written.
    // A value other than exactly 1, or no value, leaves the files alone.
    if (update != nullptr && std::string(update) == "1")
      tbx_test::writeFile(file, dump);
    EXPECT_EQ(dump, tbx_test::readFile(file)) << dialog.name;
  }
}

} // namespace
