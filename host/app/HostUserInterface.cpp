// The host's main menu and the user-action script of tabrix.
#include "host/app/HostUserInterface.h"

#include <AppKit/AppKit.h>
#include <AppKit/AppKitText.h>

#include <filesystem>
#include <ostream>

namespace tbx_host {
namespace {

// Builds the host's main menu and document window, and passes the user-action script, snapshot
// folder and queued drops on to the TBXUI functions. prepareUserInterface installs the menu before
// it queues the script, and the count of leftover actions makes sense only after the commands have
// run. The window's view tree depends on the major version read from the version text.
NSMenu *addSubmenu(NSMenu *menu, CFStringRef title) {
  NSMenuItem *item = menu->addItemWithTitle(title, SEL(), CFSTR(""));
  NSRef<NSMenu *> submenu = NSObject::make<NSMenu>(title);
  item->setSubmenu(submenu.get());
  return submenu.get();
}

void installMainMenu() {
  // A menu that is already set is kept, so repeated calls add nothing.
  if (NSApp->mainMenu() != nullptr)
    return;
  NSRef<NSMenu *> mainMenu = NSObject::make<NSMenu>(CFSTR("Main Menu"));
  NSMenu *application = addSubmenu(mainMenu.get(), CFSTR("Tabrix"));
  application->addItemWithTitle(CFSTR("Quit Tabrix"), "terminate:", CFSTR("q"));
  NSMenu *edit = addSubmenu(mainMenu.get(), CFSTR("Edit"));
  edit->addItemWithTitle(CFSTR("Undo"), "undo:", CFSTR("z"));
  // The capital letter stands for Shift with the key, which sets Redo apart from Undo.
  edit->addItemWithTitle(CFSTR("Redo"), "redo:", CFSTR("Z"));
  edit->addItem(NSMenuItem::separatorItem().get());
  edit->addItemWithTitle(CFSTR("Cut"), "cut:", CFSTR("x"));
  edit->addItemWithTitle(CFSTR("Copy"), "copy:", CFSTR("c"));
  edit->addItemWithTitle(CFSTR("Paste"), "paste:", CFSTR("v"));
  edit->addItemWithTitle(CFSTR("Select All"), "selectAll:", CFSTR("a"));
  NSApp->setMainMenu(mainMenu.get());
}

// The host's own classes, known to plug-ins only by their runtime names.
class TbDocWindowCocoa : public NSWindow {
public:
  using NSWindow::NSWindow;
};
class TbDocWindowTopLevelView : public NSView {
public:
  using NSView::NSView;
};
class ThreePanelView : public NSView {
public:
  using NSView::NSView;
  // The runtime name contains a dot, which no C++ class name can, so it is given explicitly.
  std::string className() const override { return "Tabrix_Studio_Plus.ThreePanelView"; }
};

// The major version: the leading number of the version text's last word.
int majorVersionOf(const std::string &versionText) {
  // For "Tabrix Studio 17.0.1" the last word is "17.0.1"; the digits give 1, then 17, and the dot
  // ends the loop. A word without a leading digit gives 0.
  const size_t lastBlank = versionText.rfind(' ');
  const std::string word =
      lastBlank == std::string::npos ? versionText : versionText.substr(lastBlank + 1);
  int major = 0;
  for (char digit : word) {
    // The bound stops the loop before a long run of digits can overflow the int; the result is at
    // most 10009.
    if (digit < '0' || digit > '9' || major > 1000)
      break;
    major = major * 10 + (digit - '0');
  }
  return major;
}

} // namespace

void showDocumentWindow(const std::string &title, const std::string &versionText) {
  // Static, so the window outlives this call; a later call replaces the reference with a new
  // window.
  static NSRef<NSWindow *> window;
  const NSRect content{NSPoint{0, 0}, NSSize{800, 600}};
  window = NSObject::make<TbDocWindowCocoa>(
      content, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable,
      NSBackingStoreBuffered, false);
  window->setTitle(appkit::stringOf(appkit::unitsOfUtf8(title)).get());
  NSView *container = window->contentView();
  // The top-level view goes into the panel view from 17 on, otherwise straight into the content
  // view, as also for a version that reads as 0.
  if (majorVersionOf(versionText) >= 17) {
    NSRef<NSView *> panels = NSObject::make<ThreePanelView>(content);
    container->addSubview(panels.get());
    container = panels.get();
  }
  NSRef<NSView *> topLevel = NSObject::make<TbDocWindowTopLevelView>(content);
  container->addSubview(topLevel.get());
  window->makeKeyAndOrderFront(nullptr);
}

void deliverQueuedDrops() {
  TBXUIDeliverQueuedDrops();
}

bool prepareUserInterface(const std::string &scriptPath, const std::string &snapshotFolder,
                          std::ostream &err) {
  installMainMenu();
  if (!scriptPath.empty()) {
    std::string error;
    if (!TBXUIQueueScriptFile(scriptPath, error)) {
      err << "tabrix: " << error << "\n";
      return false;
    }
  }
  if (!snapshotFolder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(snapshotFolder, error);
    // The folder itself is tested, not the result of create_directories, which is false for a
    // folder that already exists.
    if (!std::filesystem::is_directory(snapshotFolder)) {
      err << "tabrix: cannot make the snapshot folder " << snapshotFolder << "\n";
      return false;
    }
    TBXUISetSnapshotFolder(snapshotFolder);
  }
  return true;
}

void reportUnusedUserActions(std::ostream &err) {
  const std::size_t left = TBXUIPendingCount();
  // Prints nothing when no action is left; the wording follows the count, "1 user action was" or
  // "3 user actions were".
  if (left > 0)
    err << "tabrix: " << left << " user action" << (left == 1 ? " was" : "s were")
        << " left over: no dialog took " << (left == 1 ? "it" : "them") << "\n";
}

} // namespace tbx_host
