// The send-e-mail dialogs' object IDs, menu lists and layouts: the advanced dialog, its attachment
// sub-dialog and the simple dialog, declared from texts the caller has already taken from the
// message.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/text/ucstring.h"

enum SendEmailDialogID : int32_t {
  sendDialogSend = 200,
  sendDialogCancel = 201,
  sendDialogSlot1Menu = 202,
  sendDialogSlot2Menu = 203,
  sendDialogSlot3Menu = 204,
  sendDialogToMenu = 205,
  sendDialogCCMenu = 206,
  sendDialogBCCMenu = 207,
  attachDialogAdd = 208,
  attachDialogRemove = 209,
  attachDialogClearAll = 210,
  sendDialogAttachments = 211,
  attachDialogOK = 212,
  attachDialogCancel = 213,
  sendDialogFrom = 300,
  sendDialogSubject = 301,
  sendDialogSlot1 = 302,
  sendDialogSlot2 = 303,
  sendDialogSlot3 = 304,
  sendDialogBody = 305,
  sendDialogTo = 306,
  sendDialogCC = 307,
  sendDialogBCC = 308,
  attachDialogList = 310,
  sendDialogAttachmentNames = 311,
};

// Menu lists in the quick-menu form: sub-menu titles ending in ">", the name, ";" and a value.
ucstringlist mergeFieldMenu(const ucstringlist &mergeFields);
// Empty without containers: the Add button then opens the file panel itself.
ucstringlist advancedAddMenu(const ucstringlist &containers);
ucstringlist simpleSlotMenu(const ucstringlist &containers);

// What the advanced dialog shows, taken from the message before it opens.
struct AdvancedEmailDialogTexts {
  ucstring to, cc, bcc, from, subject, attachmentNames;
  ucstringlist body;
  ucstringlist addresses, mergeFieldMenu;
};

struct SimpleEmailDialogTexts {
  ucstring to, from, subject;
  ucstring slots[3];
  ucstringlist body;
  ucstringlist addresses, mergeFieldMenu, slotMenu;
};

void declareAdvancedEmailDialogLayout(DWLayout &layout, const AdvancedEmailDialogTexts &texts);
void declareAttachmentDialogLayout(DWLayout &layout, const ucstringlist &attachments,
                                   const ucstringlist &addMenu);
void declareSimpleEmailDialogLayout(DWLayout &layout, const SimpleEmailDialogTexts &texts);
