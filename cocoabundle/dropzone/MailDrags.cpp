// Message files of a mail drag. The ids and the mailbox path come from another application, so
// the file is built from checked path components, never by formatting them into URL text: an id
// can name no file outside its mailbox.
#include "cocoabundle/dropzone/MailDrags.h"

#include "cocoabundle/dropzone/DropPaths.h"

#include <Foundation/NSPredicate.h>
#include <Foundation/NSString.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vn7 {

namespace {

const CFStringRef kCodedFolderPattern =
    CFSTR("[A-F0-9]{8}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{12}");

// The message's id as text: a string, or a whole number.
std::string idOf(CFTypeRef message) {
  if (message == nullptr || CFGetTypeID(message) != CFDictionaryGetTypeID())
    return {};
  CFTypeRef id = CFDictionaryGetValue(static_cast<CFDictionaryRef>(message), CFSTR("id"));
  if (id == nullptr)
    return {};
  if (CFGetTypeID(id) == CFStringGetTypeID())
    return NSString::UTF8String(static_cast<CFStringRef>(id));
  long long number = 0;
  if (CFGetTypeID(id) == CFNumberGetTypeID() &&
      CFNumberGetValue(static_cast<CFNumberRef>(id), kCFNumberLongLongType, &number) && number >= 0)
    return std::to_string(number);
  return {};
}

bool usableId(const std::string &id) {
  return id.size() >= 2 && std::all_of(id.begin(), id.end(), [](char character) {
           return (character >= '0' && character <= '9') ||
                  (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
         });
}

bool isRegularFile(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::string findCodedFolderInMailbox(const std::string &mailboxPath) {
  NSRef<NSPredicate *> coded =
      NSPredicate::predicateWithFormat(CFSTR("SELF MATCHES %@"), kCodedFolderPattern);
  std::error_code error;
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(mailboxPath, error))
    names.push_back(entry.path().filename().string());
  // The listing's order is the file system's: names are taken in order, so the answer is the
  // same on every file system.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    NSRef<CFStringRef> text = NSRef<CFStringRef>::adopt(
        CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    if (text && coded->evaluateWithObject(text.get()))
      return name;
  }
  return {};
}

bool appendMailMessageFiles(CFStringRef mailboxPath, CFTypeRef messages,
                            CFMutableStringRef result) {
  if (mailboxPath == nullptr || messages == nullptr || CFGetTypeID(messages) != CFArrayGetTypeID())
    return false;
  const std::string mailbox = NSString::UTF8String(mailboxPath);
  if (mailbox.empty() || mailbox[0] != '/')
    return false;
  const std::string codedFolder = findCodedFolderInMailbox(mailbox);
  if (codedFolder.empty())
    return false;
  const std::filesystem::path data = std::filesystem::path(mailbox) / codedFolder / "Data";
  auto list = static_cast<CFArrayRef>(messages);
  bool appended = false;
  for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
    const std::string id = idOf(CFArrayGetValueAtIndex(list, index));
    if (!usableId(id))
      continue;
    const std::filesystem::path file =
        data / std::string(1, id[1]) / std::string(1, id[0]) / "Messages" / (id + ".emlx");
    if (!isRegularFile(file.string()))
      continue;
    if (appendDropLine(result, dropTextOfPath(file.string()).get(), appended))
      appended = true;
  }
  return appended;
}

} // namespace vn7
