// What the two send-e-mail dialogs share: their windows, their questions and messages, the menu
// item a choice stands for, merge-field insertion, the file panel and attachment names.
#pragma once

#include <functional>
#include <memory>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/ucstring.h"

// Makes the dialogs' windows; null when one cannot be made. Tests replace it to see the dialogs
// fail as they do when memory runs out; an empty function restores the standard one.
using EmailDialogWindowMaker = std::function<DynamicWindow *()>;
void setEmailDialogWindowMaker(EmailDialogWindowMaker maker);
std::unique_ptr<DynamicWindow> makeEmailDialogWindow();

// A plain message with OK, and a question answered true by Yes (No is the default button).
void showEmailDialogMessage(const ucstring &text);
bool askEmailDialogQuestion(const ucstring &text);

// The text a menu choice stands for: its value when it has one, else its name.
ucstring menuItemText(const ucstring &name, const ucstring &value);
// Inserts "<<", the item text and ">>" at the field's insertion point; nothing for an empty text.
void insertMergeField(DynamicWindow *window, int32_t objectID, const ucstring &itemText);

// The open panel for one existing file; false when it was cancelled.
bool chooseAttachmentFile(HLXFileRef *file);

// "CONTAINER:" entries, in any case, name a container field instead of a file.
bool isContainerEntry(const ucstring &entry);
// The name the fields show for an entry: a container entry whole, else the file's name.
ucstring attachmentDisplayName(const ucstring &entry);
ucstring attachmentDisplayNames(const ucstringlist &entries);
// A container chosen from a menu: "Container: " and the name.
ucstring containerEntry(const ucstring &name);
