// Messages dragged from the mail application, found as their message files inside the mailbox
// the drag names.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace vn7 {

// The first entry of the mailbox folder (by name) whose name is a coded folder's: upper-case
// hexadecimal groups of 8, 4, 4, 4 and 12 digits. Empty when there is none.
std::string findCodedFolderInMailbox(const std::string &mailboxPath);

// Appends the HFS-style paths of the messages' files (CR-separated) found under the coded folder's
// "Data" folder as <second>/<first character of the id>/Messages/<id>.emlx. Ids are used only when
// they have two or more characters, all ASCII letters or digits; missing files are skipped. True
// when a path was appended.
bool appendMailMessageFiles(CFStringRef mailboxPath, CFTypeRef messages, CFMutableStringRef result);

} // namespace vn7
