// Messages dragged from the mail application onto the drop zone: their message files found in
// the mailbox's coded folder, unsafe ids skipped, and the plug-in's pasteboard reader called when
// no file is found.
#include "cocoabundle/dropzone/MailDrags.h"

#include "tests/cocoabundle/DropZoneDropsFixture.h"

#include <AppKit/driver/TBXDragActions.h>

#include <gtest/gtest.h>

namespace {

using namespace tbx_test;
namespace fs = std::filesystem;

constexpr const char *kCodedFolder = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

// The plug-in's pasteboard reader as a test double: what it was given, and what it answers.
struct MailDragReader {
  int calls = 0;
  std::string unused;
  std::string pasteboardName;
  bool synchronised = false;
  CFMutableStringRef resultText = nullptr;
  bool promisedSlotGiven = false;
  std::string appends;
  std::string promisedFile;
};

MailDragReader &reader() {
  static MailDragReader state;
  return state;
}

int32_t readMailDrag(const char *unused, void *pasteboard, CFMutableStringRef resultText,
                     CFStringRef *promisedFile) {
  MailDragReader &state = reader();
  ++state.calls;
  state.unused = unused != nullptr ? unused : "(null)";
  CFStringRef name = nullptr;
  if (PasteboardCopyName(static_cast<PasteboardRef>(pasteboard), &name) == noErr) {
    state.pasteboardName = utf8Of(name);
    CFRelease(name);
  }
  // Synchronised by the zone already: nothing changed since.
  state.synchronised =
      PasteboardSynchronize(static_cast<PasteboardRef>(pasteboard)) == PasteboardSyncFlags{0};
  state.resultText = resultText;
  state.promisedSlotGiven = promisedFile != nullptr;
  CFStringAppendCString(resultText, state.appends.c_str(), kCFStringEncodingUTF8);
  if (!state.promisedFile.empty() && promisedFile != nullptr)
    *promisedFile =
        CFStringCreateWithCString(nullptr, state.promisedFile.c_str(), kCFStringEncodingUTF8);
  return 0;
}

class MailDrops : public DropZoneDrops {
protected:
  MailDrops() {
    reader() = MailDragReader{};
    mailbox_ = scratch_.root() / "Mail" / "V10" / "Inbox mit Ümlaut %20.mbox";
    fs::create_directories(mailbox_ / "lower");
    fs::create_directories(mailbox_ / "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    writeFile(messageFile("12345"), "message 12345");
    writeFile(messageFile("67890"), "message 67890");
  }
  fs::path messageFile(const std::string &id) const {
    return mailbox_ / kCodedFolder / "Data" / std::string(1, id[1]) / std::string(1, id[0]) /
           "Messages" / (id + ".emlx");
  }
  TBXDragOutcome dropMessages(NSWindow *window, const std::vector<std::string> &ids) {
    return TBXDragDrop(window, TBXDragCentreOf(window),
                       TBXDragOfMailMessages(mailbox_.string(), ids));
  }

  fs::path mailbox_;
};

TEST_F(MailDrops, AMessageIsFoundInTheCodedFolderOfItsMailbox) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(false, true, readMailDrag);
  // The upper-case coded folder, not the lower-case one beside it.
  EXPECT_EQ(vn7::findCodedFolderInMailbox(mailbox_.string()), kCodedFolder);
  EXPECT_TRUE(fs::exists(mailbox_ / kCodedFolder / "Data/2/1/Messages/12345.emlx"));

  TBXDragOutcome outcome = dropMessages(host.window.get(), {"12345"});
  EXPECT_EQ(outcome.entered, NSDragOperationLink);
  EXPECT_TRUE(outcome.performed);
  EXPECT_EQ(resultText(), hfsPathOf(messageFile("12345")));
  ASSERT_EQ(drops().size(), 1u);
  EXPECT_EQ(drops()[0].trackData, &trackData_);
  EXPECT_FALSE(drops()[0].promisedFile);
  EXPECT_EQ(reader().calls, 0);

  // Several messages give CR-separated paths; a missing message file is skipped.
  clearDrops();
  outcome = dropMessages(host.window.get(), {"12345", "99999", "67890"});
  EXPECT_EQ(resultText(), hfsPathOf(messageFile("12345")) + "\r" + hfsPathOf(messageFile("67890")));
  EXPECT_EQ(drops().size(), 1u);
  vn7::removeDropZone(zone);
}

TEST_F(MailDrops, IdsThatAreNoPlainNamesAreSkipped) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(false, true, readMailDrag);
  // Files an unchecked id would reach: beside the Data folder, and outside the mailbox.
  writeFile(mailbox_ / kCodedFolder / "Data" / "x.emlx", "outside");
  writeFile(mailbox_ / kCodedFolder / "Data" / "1" / "Messages" / "1.emlx", "short");
  writeFile(mailbox_ / kCodedFolder / "Data" / "." / "." / "Messages" / "...emlx", "dots");
  writeFile(scratch_.root() / "x.emlx", "far outside");
  dropMessages(host.window.get(), {"1", "..", "1/2", "../../x", "12345/../67890", "1 2"});
  EXPECT_EQ(resultText(), "");
  EXPECT_TRUE(drops().empty());
  // No file was found: the plug-in's reader had its turn and appended nothing.
  EXPECT_EQ(reader().calls, 1);
  vn7::removeDropZone(zone);
}

TEST_F(MailDrops, WithoutAMessageFileThePluginReadsTheDragsPasteboard) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(true, true, readMailDrag);
  // Only a folder named in lower-case hexadecimal: no coded folder.
  fs::rename(mailbox_ / kCodedFolder, mailbox_ / "elsewhere");
  reader().appends = "<promised>";
  reader().promisedFile = "file:///tmp/VarnelTEMPDRAGFOLDER/message.eml";
  TBXDragOutcome outcome = dropMessages(host.window.get(), {"12345"});
  EXPECT_EQ(outcome.entered, NSDragOperationCopy);
  EXPECT_TRUE(outcome.performed);
  EXPECT_EQ(reader().calls, 1);
  EXPECT_EQ(reader().unused, "");
  EXPECT_EQ(reader().pasteboardName, utf8Of(NSPasteboardNameDrag));
  EXPECT_TRUE(reader().synchronised);
  EXPECT_EQ(reader().resultText, result_.get());
  EXPECT_TRUE(reader().promisedSlotGiven);
  EXPECT_EQ(resultText(), "<promised>");
  // The stored path goes to the plug-in, which owns it from then on.
  ASSERT_EQ(drops().size(), 1u);
  EXPECT_EQ(utf8Of(drops()[0].promisedFile.get()), reader().promisedFile);
  EXPECT_EQ(CFGetRetainCount(drops()[0].promisedFile.get()), 1);

  // A reader that appends nothing: the plug-in is not called.
  clearDrops();
  reader().appends.clear();
  reader().promisedFile.clear();
  dropMessages(host.window.get(), {"12345"});
  EXPECT_EQ(reader().calls, 2);
  EXPECT_TRUE(drops().empty());
  vn7::removeDropZone(zone);
}

TEST_F(MailDrops, WithoutMoreDragTypesAMailDragIsRefused) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(true, false, readMailDrag);
  TBXDragOutcome outcome = dropMessages(host.window.get(), {"12345"});
  EXPECT_FALSE(outcome.performed);
  EXPECT_EQ(resultText(), "");
  EXPECT_TRUE(drops().empty());
  EXPECT_EQ(reader().calls, 0);
  // Called directly, the zone refuses to prepare for it.
  std::unique_ptr<NSDraggingInfo> info =
      TBXDragInfoFor(TBXDragOfMailMessages(mailbox_.string(), {"12345"}), NSPoint{10, 10});
  EXPECT_FALSE(zone->prepareForDragOperation(info.get()));
  vn7::removeDropZone(zone);
}

} // namespace
