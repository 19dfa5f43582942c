// The send-e-mail dialogs' layouts, row by row, and the menus their buttons and fields offer.
#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"

#include "mailplugin/text/stringlist.h"

namespace {

// Declares the rows of three dialogs into a layout the caller supplies, and builds the menu lists
// attached to their buttons and fields. Small helpers add the parts the dialogs share. Controls
// that handlers address carry the fixed IDs of SendEmailDialogID, while rows, labels and spaces
// take running numbers from 700 that must stay unique within one layout. Helpers given a firstID
// use up a fixed run of those numbers, so adding an element to one of them means moving the
// numbers that follow at its callers.
constexpr int32_t kCaptionWidth = 120;
constexpr int32_t kFieldWidth = 400;

// Equal minimum and maximum sizes keep the gap fixed when the window is resized.
void addSpace(DWLayout &layout, DWLayoutIterator parent, int32_t objectID, int32_t width,
              int32_t height) {
  DWLayoutIterator space = layout.addSpace(parent, objectID);
  space->setMinWidth(width);
  space->setMaxWidth(width);
  space->setMinHeight(height);
  space->setMaxHeight(height);
}

DWLayoutIterator addCaptionButton(DWLayout &layout, DWLayoutIterator row, int32_t objectID,
                                  const char *caption, const ucstringlist &menu) {
  DWLayoutIterator button = layout.addButton(row, objectID, ucstringFromUTF8CStr(caption));
  button->setMinWidth(kCaptionWidth);
  button->mutableContextualMenu() = menu;
  return button;
}

void addCaptionLabel(DWLayout &layout, DWLayoutIterator row, int32_t objectID,
                     const char *caption) {
  DWLayoutIterator label = layout.addLabel(row, objectID, ucstringFromUTF8CStr(caption));
  label->setMinWidth(kCaptionWidth);
  label->_setFeatures(dwFeatureLabelCentred);
}

DWLayoutIterator addField(DWLayout &layout, DWLayoutIterator row, int32_t objectID,
                          const ucstring &text, int32_t minWidth, bool readOnly) {
  DWLayoutIterator edit = layout.addEdit(row, objectID);
  edit->mutableText() = text;
  edit->setMinWidth(minWidth);
  // The flag is added to the features the field already has rather than replacing them. The cast
  // is needed because the bitwise OR yields an int.
  if (readOnly)
    edit->_setFeatures(static_cast<int16_t>(edit->features() | dwFeatureEditReadOnly));
  return edit;
}

// The From row, a space and the Subject row, with IDs from firstID on.
void addFromAndSubjectRows(DWLayout &layout, DWLayoutIterator root, int32_t firstID,
                           const ucstring &from, bool fromReadOnly, const ucstring &subject,
                           const ucstringlist &mergeFieldMenu) {
  // Uses firstID to firstID + 4. Starting at 707 it takes 707 to 711, so the advanced dialog goes
  // on at 712; starting at 703 it ends at 707 and the simple dialog goes on at 708.
  DWLayoutIterator fromRow = layout.addHBox(root, firstID);
  addCaptionLabel(layout, fromRow, firstID + 1, "From:");
  addField(layout, fromRow, sendDialogFrom, from, kFieldWidth, fromReadOnly);
  addSpace(layout, root, firstID + 2, 1, 12);
  DWLayoutIterator subjectRow = layout.addHBox(root, firstID + 3);
  addCaptionLabel(layout, subjectRow, firstID + 4, "Subject:");
  addField(layout, subjectRow, sendDialogSubject, subject, kFieldWidth, false)
      ->mutableContextualMenu() = mergeFieldMenu;
}

void addBody(DWLayout &layout, DWLayoutIterator root, const ucstringlist &lines,
             const ucstringlist &menu) {
  DWLayoutIterator body = layout.addMultiLineEdit(root, sendDialogBody);
  body->mutableItems() = lines;
  body->setMinWidth(300);
  body->setMinHeight(250);
  body->mutableContextualMenu() = menu;
}

// Uses firstID to firstID + 4 for the gaps, separator, row and fill; the two buttons have their
// own fixed IDs.
void addButtonRow(DWLayout &layout, DWLayoutIterator root, int32_t firstID) {
  addSpace(layout, root, firstID, 1, 8);
  layout.addSeparator(root, firstID + 1);
  addSpace(layout, root, firstID + 2, 1, 8);
  DWLayoutIterator row = layout.addHBox(root, firstID + 3);
  layout.addFill(row, firstID + 4);
  layout.addButton(row, sendDialogCancel, "Cancel"_uc)->_setFeatures(dwFeatureButtonCancel);
  layout.addButton(row, sendDialogSend, "Send"_uc)->_setFeatures(dwFeatureButtonDefault);
}

} // namespace

// With the single field "Name" the list is "Insert Merge Field>Name", "Insert Merge Field>-" and
// the four built-in entries. The repeated prefix puts them all under one sub-menu.
ucstringlist mergeFieldMenu(const ucstringlist &mergeFields) {
  const ucstring prefix = "Insert Merge Field>"_uc;
  ucstringlist menu;
  for (const ucstring &field : mergeFields)
    menu.push_back(prefix + field);
  // The dash separates the message's fields from the built-in entries, so it is left out when
  // there are no fields to separate.
  if (!mergeFields.empty())
    menu.push_back(prefix + "-"_uc);
  // The part after ";" is what gets inserted: choosing "Current Date;//" gives the value "//",
  // which insertMergeField writes as "<<//>>".
  for (const char *entry :
       {"Current Date;//", "Current Time;::", "Current User;||", "Current Record Number;@@"})
    menu.push_back(prefix + ucstringFromUTF8CStr(entry));
  return menu;
}

ucstringlist advancedAddMenu(const ucstringlist &containers) {
  if (containers.empty())
    return {};
  // EmailDialogHelper::contextualMenuClick recognises the first entry by its name and value, so
  // the two texts must change together.
  ucstringlist menu = {"Select File...;AdvDlg"_uc, "-"_uc};
  menu.insert(menu.end(), containers.begin(), containers.end());
  return menu;
}

// Never empty, unlike advancedAddMenu: clearing a slot and choosing a file are offered even
// without containers. The second separator appears only when container names follow it.
ucstringlist simpleSlotMenu(const ucstringlist &containers) {
  ucstringlist menu = {"Clear;SimpDlg"_uc, "-"_uc, "Select File...;SimpDlg"_uc};
  if (!containers.empty()) {
    menu.push_back("-"_uc);
    menu.insert(menu.end(), containers.begin(), containers.end());
  }
  return menu;
}

void declareAdvancedEmailDialogLayout(DWLayout &layout, const AdvancedEmailDialogTexts &texts) {
  layout.mutableTitle() = "Send Email..."_uc;
  DWLayoutIterator root = layout.setupLayout(700, true);
  // Each line gives the row's ID, its menu button, caption, edit field, text and the gap below it.
  // The text is a reference into texts, which outlives the loop.
  const struct {
    int32_t row, button;
    const char *caption;
    int32_t field;
    const ucstring &text;
    int32_t space;
  } recipients[] = {{701, sendDialogToMenu, "To:", sendDialogTo, texts.to, 702},
                    {703, sendDialogCCMenu, "CC:", sendDialogCC, texts.cc, 704},
                    {705, sendDialogBCCMenu, "BCC:", sendDialogBCC, texts.bcc, 706}};
  for (const auto &recipient : recipients) {
    DWLayoutIterator row = layout.addHBox(root, recipient.row);
    addCaptionButton(layout, row, recipient.button, recipient.caption, texts.addresses);
    addField(layout, row, recipient.field, recipient.text, kFieldWidth, false);
    addSpace(layout, root, recipient.space, 1, 12);
  }
  addFromAndSubjectRows(layout, root, 707, texts.from, false, texts.subject, texts.mergeFieldMenu);
  addSpace(layout, root, 712, 1, 12);
  DWLayoutIterator attachmentRow = layout.addHBox(root, 713);
  // No menu here, so the button reports a plain click, which opens the attachment sub-dialog.
  addCaptionButton(layout, attachmentRow, sendDialogAttachments, "Attachments:", {});
  // Read-only because the text is derived: it is rebuilt from the attachment list after the
  // sub-dialog closes with OK, and typing here would not change that list.
  addField(layout, attachmentRow, sendDialogAttachmentNames, texts.attachmentNames, kFieldWidth,
           true);
  addSpace(layout, root, 714, 1, 10);
  addBody(layout, root, texts.body, texts.mergeFieldMenu);
  // Takes 715 to 719.
  addButtonRow(layout, root, 715);
  layout.setResizableRight(true);
  layout.setResizableDown(true);
  layout.setLiveResize(true);
}

void declareAttachmentDialogLayout(DWLayout &layout, const ucstringlist &attachments,
                                   const ucstringlist &addMenu) {
  layout.mutableTitle() = "Change Attachments..."_uc;
  // The numbers from 700 on may repeat those of the main dialog because this is a separate layout.
  // The button and list IDs may not, since one handler serves both windows.
  DWLayoutIterator root = layout.setupLayout(700, false);
  DWLayoutIterator list = layout.addListBox(root, attachDialogList);
  list->setMinWidth(200);
  list->setMinHeight(100);
  list->_setFeatures(0);
  // The rows are a copy, so editing them leaves the caller's list untouched.
  list->mutableItems() = attachments;
  DWLayoutIterator buttons = layout.addVBox(root, 701);
  // Captures the layout and the button column by reference; it is used only within this function.
  auto addButton = [&](int32_t objectID, const char *caption) {
    DWLayoutIterator button = layout.addButton(buttons, objectID, ucstringFromUTF8CStr(caption));
    button->setMinWidth(110);
    return button;
  };
  addButton(attachDialogAdd, "Add")->mutableContextualMenu() = addMenu;
  addButton(attachDialogRemove, "Remove");
  addButton(attachDialogClearAll, "Clear All");
  DWLayoutIterator space = layout.addSpace(buttons, 702);
  space->setMinWidth(10);
  space->setMinHeight(25);
  space->setMaxWidth(10);
  layout.addFill(buttons, 703);
  addButton(attachDialogOK, "OK")->_setFeatures(dwFeatureButtonDefault);
  addButton(attachDialogCancel, "Cancel")->_setFeatures(dwFeatureButtonCancel);
  layout.setResizableRight(true);
  layout.setResizableDown(true);
  layout.setLiveResize(true);
}

void declareSimpleEmailDialogLayout(DWLayout &layout, const SimpleEmailDialogTexts &texts) {
  layout.mutableTitle() = "Send Email..."_uc;
  DWLayoutIterator root = layout.setupLayout(700, true);
  DWLayoutIterator toRow = layout.addHBox(root, 701);
  addCaptionButton(layout, toRow, sendDialogToMenu, "To:", texts.addresses);
  addField(layout, toRow, sendDialogTo, texts.to, kFieldWidth, false);
  addSpace(layout, root, 702, 1, 12);
  // From is read-only here, while the advanced dialog lets it be edited.
  addFromAndSubjectRows(layout, root, 703, texts.from, true, texts.subject, texts.mergeFieldMenu);
  const char *const captions[] = {"Attachment 1:", "Attachment 2:", "Attachment 3:"};
  for (int32_t slot = 0; slot < 3; ++slot) {
    // Four numbers per slot, for the gap, row, label and inner space: slot 0 has 708 to 711, slot
    // 1 has 712 to 715 and slot 2 has 716 to 719. The body's gap therefore starts at 720.
    const int32_t first = 708 + 4 * slot;
    addSpace(layout, root, first, 1, 12);
    DWLayoutIterator row = layout.addHBox(root, first + 1);
    addCaptionLabel(layout, row, first + 2, captions[slot]);
    // The field and its "+" button are found by adding the slot to the first ID, so slot 2 has
    // field 304 and button 204. Both ID runs must stay consecutive.
    addField(layout, row, sendDialogSlot1 + slot, texts.slots[slot], 100, true);
    addSpace(layout, row, first + 3, 6, 1);
    layout.addSmallButton(row, sendDialogSlot1Menu + slot, "+"_uc)->mutableContextualMenu() =
        texts.slotMenu;
  }
  addSpace(layout, root, 720, 1, 10);
  addBody(layout, root, texts.body, texts.mergeFieldMenu);
  addButtonRow(layout, root, 721);
  layout.setResizableRight(true);
  layout.setResizableDown(true);
  layout.setLiveResize(true);
}
