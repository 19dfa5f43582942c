// Window snapshots: PNG files pngcheck accepts and PIL opens at the frame size, where hidden
// controls draw nothing and secure fields show no text.
#include "AppKitTestSupport.h"

#include "tests/support/PeerProcess.h"

#include <AppKit/AppKitDrawing.h>

#include <filesystem>

namespace appkit_test {
namespace {

// Runs Python with PIL on the files; answers what it prints (errors go into the answer).
std::string pillow(const std::string &code, const std::vector<std::string> &paths) {
  // With -c, Python's sys.argv[0] is "-c", so the paths start at sys.argv[1]. The imports are put
  // in front here, and the snippets can use sys and Image directly.
  std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                "import sys\nfrom PIL import Image\n" + code};
  argv.insert(argv.end(), paths.begin(), paths.end());
  const auto result = tbx_test::runPeer(argv);
  // Adding the error output means that a script that fails gives an answer unlike the expected
  // one, and the traceback appears in the test's message.
  return result.output + result.errors;
}

// The colours inside the hidden button's frame: the content is 200 high under a 22-point title.
const char *kButtonColours = "image = Image.open(sys.argv[1]).convert('RGB')\n"
                             "box = image.crop((150, 22 + 200 - 60, 270, 22 + 200 - 20))\n"
                             "print(len(set(box.getdata())))";

class Snapshot : public AppKitTest {
protected:
  // Builds the same 300 by 200 dialog every time, apart from the password and whether the button
  // is hidden. Any difference between two snapshots therefore comes from these two arguments.
  NSRef<NSWindow *> dialog(const char *password, bool hideButton) {
    NSRef<NSWindow *> window = makeWindow("Snap", NSMakeRect(0, 0, 300, 200));
    NSView *content = window->contentView();
    auto label = NSObject::make<NSTextField>(NSMakeRect(10, 160, 200, 20));
    label->setStringValue(CFSTR("Password:"));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    content->addSubview(label.get());
    auto secret = NSObject::make<NSSecureTextField>(NSMakeRect(10, 130, 200, 22));
    secret->setStringValue(string(password).get());
    content->addSubview(secret.get());
    auto check = makeButton(content, "Remember", NSMakeRect(10, 100, 120, 20), nullptr, "");
    check->setButtonType(NSButtonTypeSwitch);
    check->setState(NSControlStateValueOn);
    auto hidden = makeButton(content, "Hidden", NSMakeRect(150, 20, 120, 40), nullptr, "");
    hidden->setHidden(hideButton);
    return window;
  }

  // Writes into the test's scratch folder. A failed write is reported without stopping the test,
  // and the path is returned either way. Snapshots within one test need different names.
  std::string snapshot(NSWindow *window, const char *name) {
    const std::string path = (scratch_.root() / name).string();
    std::string failure;
    EXPECT_TRUE(appkit::writeWindowSnapshot(window, path, failure)) << failure;
    return path;
  }
};

TEST_F(Snapshot, IsAPngOfTheFrameSizeThatPngcheckAccepts) {
  NSRef<NSWindow *> window = dialog("abc", false);
  const std::string path = snapshot(window.get(), "dialog.png");
  const auto check = tbx_test::runPeer({"pngcheck", "-q", path});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  // The height is that of the frame, not of the content: 200 plus the title's 22.
  EXPECT_EQ(pillow("print(*Image.open(sys.argv[1]).size)", {path}), "300 222\n");
}

TEST_F(Snapshot, AHiddenControlsAreaIsEmpty) {
  NSRef<NSWindow *> window = dialog("abc", true);
  const std::string path = snapshot(window.get(), "hidden.png");
  // The button's frame starts 20 above the bottom and is 40 high. Image rows count from the top,
  // so it covers rows 222 - 60 = 162 to 222 - 20 = 202. A single colour in that area means that
  // nothing was drawn there.
  EXPECT_EQ(pillow(kButtonColours, {path}), "1\n");
  NSRef<NSWindow *> shown = dialog("abc", false);
  // The counter-check: with the button shown the same area has more than one colour, so the crop
  // really is where the button is.
  EXPECT_NE(pillow(kButtonColours, {snapshot(shown.get(), "shown.png")}), "1\n");
}

TEST_F(Snapshot, SecureFieldsWithPasswordsOfOneLengthGiveEqualPixels) {
  // The first two passwords have seven characters and share no text, the third has eight. Equal
  // pixels for the first pair show that the text does not reach the picture, and the third shows
  // that the field does draw something that depends on the length.
  NSRef<NSWindow *> first = dialog("hunter2", false);
  NSRef<NSWindow *> second = dialog("letmein", false);
  NSRef<NSWindow *> longer = dialog("letmein!", false);
  const std::string a = snapshot(first.get(), "a.png");
  const std::string b = snapshot(second.get(), "b.png");
  const std::string c = snapshot(longer.get(), "c.png");
  EXPECT_EQ(pillow("a, b, c = (Image.open(p).convert('RGBA').tobytes() for p in sys.argv[1:])\n"
                   "print(a == b, a == c)",
                   {a, b, c}),
            "True False\n");
}

TEST_F(Snapshot, CustomViewsDrawThroughTheirDrawRect) {
  class RedView : public NSView {
  public:
    using NSView::NSView;
    void drawRect(NSRect) override {
      NSColor::redColor()->set();
      NSRectFill(bounds());
    }
  };
  NSRef<NSWindow *> window = makeWindow("Custom", NSMakeRect(0, 0, 100, 100));
  NSRef<RedView *> red = NSObject::make<RedView>(NSMakeRect(10, 10, 20, 20));
  window->contentView()->addSubview(red.get());
  const std::string path = snapshot(window.get(), "custom.png");
  // The red view covers 10 to 30 from the left and from the bottom, which is rows 92 to 112 of the
  // image. The first pixel, at (20, 102), is its centre, and the second lies outside it on the
  // window's background.
  EXPECT_EQ(pillow("image = Image.open(sys.argv[1]).convert('RGB')\n"
                   "print(*image.getpixel((20, 22 + 100 - 20)), *image.getpixel((50, 50)))",
                   {path}),
            "255 0 0 238 238 238\n");
}

TEST_F(Snapshot, TheDriverWritesSnapshotsAndAFolderGetsOneAtFirstShow) {
  const auto folder = scratch_.root() / "shots";
  std::filesystem::create_directories(folder);
  TBXUISetSnapshotFolder(folder.string());
  NSRef<NSWindow *> window = dialog("x", false);
  // The window is shown, hidden and shown again while the folder is set. Only the first showing
  // may write a file, so the count below must be one.
  window->orderFront(nullptr);
  window->orderOut(nullptr);
  window->orderFront(nullptr);
  TBXUISetSnapshotFolder("");
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // The first three characters of the name are skipped, and the rest is the window's title and the
  // extension.
  EXPECT_EQ(names[0].substr(3), "-Snap.png");
  window->orderOut(nullptr);
  std::string failure;
  // A path that can't be written gives false and a message that names the path.
  EXPECT_FALSE(appkit::writeWindowSnapshot(window.get(), "/nonexistent/folder/x.png", failure));
  EXPECT_NE(failure.find("/nonexistent/folder/x.png"), std::string::npos);
}

} // namespace
} // namespace appkit_test
