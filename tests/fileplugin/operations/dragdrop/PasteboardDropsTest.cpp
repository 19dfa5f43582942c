// Drags read from the pasteboard: flavour elements of other data, the host's clipboard snippet,
// promised files received into the drop folder (at once, late or never, on a driven clock), and
// the promised file deleted after the script ran.
#include "tests/fileplugin/operations/dragdrop/DropZoneFixture.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tbx_test::DropZoneTest;
using tbx_test::fakeDropZones;

// The caller owns the returned string and must release it.
CFStringRef cfText(const std::string &utf8) {
  return CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
}

// Null data puts the flavour on the pasteboard as a promise, which the promise keeper is asked for
// when the flavour is read. Items are numbered from 1. The data ends at its first zero byte, so
// binary values containing one cannot be given here.
void put(PasteboardRef pasteboard, uintptr_t item, const std::string &type, const char *data) {
  CFStringRef flavor = cfText(type);
  CFDataRef value = data ? CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(data),
                                        static_cast<CFIndex>(std::char_traits<char>::length(data)))
                         : nullptr;
  EXPECT_EQ(PasteboardPutItemFlavor(pasteboard, reinterpret_cast<PasteboardItemID>(item), flavor,
                                    value, kPasteboardFlavorNoFlags),
            noErr);
  if (value)
    CFRelease(value);
  CFRelease(flavor);
}

// A drag source that writes its promised files into the paste location when asked, at once,
// after some ticks of the driven clock, or never.
struct PromiseSource {
  std::vector<std::string> names; // by item, from item 1
  int deliverAfterTicks = 0;      // < 0: never
  PasteboardRef pasteboard = nullptr;
  std::vector<std::pair<std::string, UInt32>> waiting; // paths and the tick they are due
  // Counted before anything can fail, so it holds the requests made, not the files delivered.
  int asked = 0;
};
// The tick callback is registered without a context, so it finds the current test's source through
// this pointer.
PromiseSource *activeSource = nullptr;

void writeNow(const std::string &path) {
  std::ofstream(path) << "promised";
}

// Runs when the plug-in reads a promised flavour. The plug-in must have set a paste location by
// then, or the request is refused. A late or missing file still answers noErr, so the reader
// cannot tell from the status whether the file is there and has to look for it.
OSStatus keepPromise(PasteboardRef pasteboard, PasteboardItemID item, CFStringRef, void *context) {
  auto &source = *static_cast<PromiseSource *>(context);
  ++source.asked;
  CFURLRef location = nullptr;
  if (PasteboardCopyPasteLocation(pasteboard, &location) != noErr || location == nullptr)
    return badPasteboardFlavorErr;
  char folder[4096] = {};
  CFURLGetFileSystemRepresentation(location, true, reinterpret_cast<UInt8 *>(folder),
                                   sizeof folder);
  CFRelease(location);
  // Item 1 takes the first name. An item number of 0 would wrap round to a huge index and be
  // refused by the check below.
  const auto index = reinterpret_cast<uintptr_t>(item) - 1;
  if (index >= source.names.size())
    return badPasteboardFlavorErr;
  const std::string path = std::string(folder) + "/" + source.names[index];
  if (source.deliverAfterTicks == 0)
    writeNow(path);
  else if (source.deliverAfterTicks > 0)
    source.waiting.emplace_back(path, TickCount() + source.deliverAfterTicks);
  return noErr;
}

// A file is written on exactly the tick it is due, so the driven clock has to report each tick in
// turn; a skipped tick would mean a file that never arrives.
void tickPassed(UInt32 tickCount, void *) {
  if (activeSource == nullptr)
    return;
  for (auto &[path, due] : activeSource->waiting)
    if (due == tickCount)
      writeNow(path);
}

class PasteboardDrops : public DropZoneTest {
protected:
  // The base constructor has already wired the plug-in and reset the pasteboard store, so the
  // pasteboard made here starts out empty.
  PasteboardDrops() {
    CFStringRef name = cfText("drag");
    PasteboardCreate(name, &pasteboard_);
    CFRelease(name);
    TBXDriveTickClock(tickPassed, nullptr);
    activeSource = &source_;
    source_.pasteboard = pasteboard_;
    PasteboardSetPromiseKeeper(pasteboard_, keepPromise, &source_);
  }
  // The tick callback stays registered until the base destructor runs, and source_ is destroyed
  // before that. Clearing the pointer first keeps a tick in between from reaching a dead source.
  ~PasteboardDrops() override {
    activeSource = nullptr;
    CFRelease(pasteboard_);
  }

  // The reference stays valid while further zones are added, but not once a test clears the fake's
  // list.
  const tbx_test::InstalledZone &install(const char *switches = "-AddDragAndDropHandler "
                                                                "-AllowMailDrops") {
    EXPECT_EQ(dragAndDrop(switches, "Sales", "Drop"), "0");
    return fakeDropZones().installed.back();
  }
  // Items that each promise one file of these names.
  void promise(const std::vector<std::string> &names) {
    source_.names = names;
    for (size_t index = 0; index < names.size(); ++index) {
      // The content type carries real data, while the URL is only promised, so reading the URL is
      // what brings keepPromise into play.
      put(pasteboard_, index + 1, "com.apple.pasteboard.promised-file-content-type",
          "com.adobe.pdf");
      put(pasteboard_, index + 1, "com.apple.pasteboard.promised-file-url", nullptr);
    }
  }
  // Received files end up in this folder. The source writes into the second one, the paste
  // location, which is gone again after a drop.
  fs::path dropFolder() { return plugin_.scratch().temporary() / "VarnelTEMPDRAGFOLDER"; }
  fs::path pasteFolder() { return plugin_.scratch().temporary() / "VarnelTEMPDRAGFOLDER_2"; }
  std::string lastScriptText() { return scripts().empty() ? "" : scripts().back().parameter; }

  PasteboardRef pasteboard_ = nullptr;
  PromiseSource source_;
};

// Only item 1 is read, so the text of item 2 does not appear. The second flavour is a promise that
// the keeper refuses, having no names, and it still gives an element, with nothing between its
// tags. Elements are joined by a carriage return.
TEST_F(PasteboardDrops, OtherDataGivesOneElementPerFlavourOfTheFirstItem) {
  const auto &zone = install();
  put(pasteboard_, 1, "public.utf8-plain-text", "hello");
  put(pasteboard_, 1, "com.example.nothing", nullptr);
  put(pasteboard_, 2, "public.utf8-plain-text", "later");
  dropPasteboard(zone, pasteboard_);
  idle();
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(lastScriptText(), "<dragflavordata flavorname=public.utf8-plain-text "
                              ">hello</dragflavordata>\r<dragflavordata "
                              "flavorname=com.example.nothing ></dragflavordata>");
}

// Byte 8E is an accented e in MacRoman and becomes the two bytes C3 A9 in UTF-8. Read as UTF-8,
// the lone byte would be malformed.
TEST_F(PasteboardDrops, FlavourDataIsReadAsMacRoman) {
  const auto &zone = install();
  put(pasteboard_, 1, "com.example.roman", "caf\x8e");
  dropPasteboard(zone, pasteboard_);
  idle();
  EXPECT_EQ(lastScriptText(),
            "<dragflavordata flavorname=com.example.roman >caf\xc3\xa9</dragflavordata>");
}

// The plain text comes first and would be a valid drop by itself. Meeting the snippet afterwards
// answers -1000 and also discards the text already gathered, so the zone has nothing to deliver.
TEST_F(PasteboardDrops, TheHostsClipboardSnippetEndsTheReadingAndRunsNoScript) {
  const auto &zone = install();
  put(pasteboard_, 1, "public.utf8-plain-text", "hello");
  put(pasteboard_, 1, "com.example.snippet", "<TBXMLSNIPPET type=\"LayoutObjectList\">");
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), -1000);
  EXPECT_EQ(resultTextOf(zone), "");
  idle();
  EXPECT_TRUE(scripts().empty());
}

TEST_F(PasteboardDrops, APromisedFileArrivesInTheDropFolderUnderAFreeName) {
  const auto &zone = install();
  struct Case {
    const char *promised, *received;
  };
  for (const Case &sample : {Case{"Report.pdf", "Report.pdf"}, Case{"Report.pdf", "Report 1.pdf"},
                             Case{"Report.pdf", "Report 2.pdf"}, Case{"README", "README"},
                             Case{"README", "README 1"}, Case{"a#b%c;d?e.txt", "a#b%c;d?e.txt"}}) {
    SCOPED_TRACE(sample.promised);
    PasteboardClear(pasteboard_);
    PasteboardSetPromiseKeeper(pasteboard_, keepPromise, &source_);
    promise({sample.promised});
    EXPECT_EQ(dropPasteboard(zone, pasteboard_), 0);
    idle();
    const fs::path received = dropFolder() / sample.received;
    EXPECT_TRUE(fs::is_regular_file(received));
    EXPECT_EQ(lastScriptText(), tbx_test::hfsOf(received));
    EXPECT_FALSE(fs::exists(pasteFolder()));
  }
  // The folder is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(dropFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PasteboardDrops, WithoutTMPDIRTheDropFolderIsInTheUsersPrivateTemporaryFolder) {
  const auto &zone = install();
  const fs::path base = plugin_.scratch().root() / "shared";
  fs::create_directories(base);
  plugin_.scratch().set("TBX_USER_TEMPORARY_BASE", base.string());
  plugin_.scratch().set("TMPDIR", "");
  promise({"Report.pdf"});
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), 0);
  idle();
  // The private folder is named after the effective user id, so user 501 gets tbx-501, and it too
  // is open to its owner alone.
  const fs::path privateFolder = base / ("tbx-" + std::to_string(geteuid()));
  EXPECT_EQ(lastScriptText(),
            tbx_test::hfsOf(privateFolder / "VarnelTEMPDRAGFOLDER" / "Report.pdf"));
  EXPECT_EQ(fs::status(privateFolder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Each received file replaces the result text instead of adding to it. Both files arrive, but the
// script hears only of Two.pdf.
TEST_F(PasteboardDrops, SeveralPromisedFilesLeaveTheLastOnesPath) {
  const auto &zone = install();
  promise({"One.pdf", "Two.pdf"});
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), 0);
  idle();
  EXPECT_TRUE(fs::is_regular_file(dropFolder() / "One.pdf"));
  EXPECT_TRUE(fs::is_regular_file(dropFolder() / "Two.pdf"));
  EXPECT_EQ(lastScriptText(), tbx_test::hfsOf(dropFolder() / "Two.pdf"));
}

// The wait lasts 300 ticks, so 299 is the last delay before it runs out. The elapsed time of
// exactly 299 also shows that waiting ends as soon as the file appears.
TEST_F(PasteboardDrops, APromiseKeptLateWithinTheWaitIsReceived) {
  const auto &zone = install();
  source_.deliverAfterTicks = 299;
  promise({"Late.pdf"});
  const UInt32 start = TickCount();
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), 0);
  EXPECT_EQ(TickCount() - start, 299u);
  idle();
  EXPECT_EQ(lastScriptText(), tbx_test::hfsOf(dropFolder() / "Late.pdf"));
}

// After the full 300 ticks the answer is -43, file not found. The source is asked once and not
// again during the wait, and the paste folder is removed even though nothing came.
TEST_F(PasteboardDrops, APromiseNeverKeptGivesNoTextAfterTheWait) {
  const auto &zone = install();
  source_.deliverAfterTicks = -1;
  promise({"Never.pdf"});
  const UInt32 start = TickCount();
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), -43);
  EXPECT_EQ(TickCount() - start, 300u);
  EXPECT_EQ(source_.asked, 1);
  EXPECT_EQ(resultTextOf(zone), "");
  idle();
  EXPECT_TRUE(scripts().empty());
  EXPECT_FALSE(fs::exists(pasteFolder()));
}

TEST_F(PasteboardDrops, APromisedFileArrivingAsALinkIsNotTaken) {
  const auto &zone = install();
  // The source itself writes nothing, so the link is the only thing to be found; a delivery under
  // the same name could write through it into secret.txt.
  source_.deliverAfterTicks = -1;
  promise({"Link.pdf"});
  tbx_test::writeFile(plugin_.scratch().root() / "secret.txt", "secret");
  // The source puts a link into the paste location instead of a file.
  fs::create_directories(pasteFolder());
  fs::create_symlink(plugin_.scratch().root() / "secret.txt", pasteFolder() / "Link.pdf");
  // A link counts as no file at all: the answer is the same -43 as for a promise never kept. It is
  // neither moved into the drop folder nor followed to its target.
  EXPECT_EQ(dropPasteboard(zone, pasteboard_), -43);
  EXPECT_TRUE(fs::is_regular_file(plugin_.scratch().root() / "secret.txt"));
  EXPECT_FALSE(fs::exists(dropFolder() / "Link.pdf"));
}

// Accepting the link would place received files wherever it points. The folder behind it must stay
// empty, and no script may run.
TEST_F(PasteboardDrops, ADropFolderThatIsALinkIsRefused) {
  const auto &zone = install();
  fs::create_directories(plugin_.scratch().root() / "elsewhere");
  fs::create_symlink(plugin_.scratch().root() / "elsewhere", dropFolder());
  promise({"Report.pdf"});
  EXPECT_NE(dropPasteboard(zone, pasteboard_), 0);
  EXPECT_TRUE(fs::is_empty(plugin_.scratch().root() / "elsewhere"));
  idle();
  EXPECT_TRUE(scripts().empty());
}

// Deletion needs a file URL naming a regular file that really lies in the drop folder. A folder, a
// link, a bare path and an http URL are each left alone. The URL with the .. parts begins with the
// drop folder's path but climbs out: the first .. leads back to the drop folder, the next to its
// parent, the third above that.
TEST_F(PasteboardDrops, OnlyAPromisedFileInsideTheDropFolderIsDeletedAfterTheScript) {
  const auto &zone = install();
  const fs::path scratch = plugin_.scratch().root();
  fs::create_directories(dropFolder());
  tbx_test::writeFile(dropFolder() / "Dropped.pdf", "dropped");
  tbx_test::writeFile(scratch / "Outside.pdf", "outside");
  fs::create_directories(dropFolder() / "Folder");
  fs::create_symlink(scratch / "Outside.pdf", dropFolder() / "Link.pdf");
  auto fileUrl = [](const fs::path &path) { return "file://" + path.string(); };
  struct Case {
    std::string url;
    bool deleted;
  };
  // The one case that deletes comes last, because the earlier ones check that Dropped.pdf is still
  // there.
  for (const Case &sample :
       {Case{fileUrl(scratch / "Outside.pdf"), false},
        Case{fileUrl(dropFolder() / "Folder"), false},
        Case{fileUrl(dropFolder() / "Link.pdf"), false},
        Case{fileUrl(dropFolder() / "Folder" / ".." / ".." / ".." / "Outside.pdf"), false},
        Case{(dropFolder() / "Dropped.pdf").string(), false},
        Case{"http://example.invalid/Dropped.pdf", false},
        Case{fileUrl(dropFolder() / "Dropped.pdf"), true}}) {
    SCOPED_TRACE(sample.url);
    PasteboardClear(pasteboard_);
    // The URL is given as data, not as a promise, so the plug-in works with this exact text and
    // receives no file.
    put(pasteboard_, 1, "com.apple.pasteboard.promised-file-url", sample.url.c_str());
    dropPasteboard(zone, pasteboard_);
    idle();
    ASSERT_FALSE(scripts().empty());
    EXPECT_EQ(fs::exists(dropFolder() / "Dropped.pdf"), !sample.deleted);
    EXPECT_TRUE(fs::is_regular_file(scratch / "Outside.pdf"));
    EXPECT_TRUE(fs::is_directory(dropFolder() / "Folder"));
    EXPECT_TRUE(fs::is_symlink(dropFolder() / "Link.pdf"));
  }
}

} // namespace
