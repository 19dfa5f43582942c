// The open, save and folder panels of file references, run modally through AppKit, and the
// file-type menu below the open and save panels.
#include "mailplugin/gui/HLXFileRefDialogs.h"

#include <CoreFoundation/CoreFoundation.h>

#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

// Runs the panels with which the user picks files or a folder, and turns the chosen URLs back into
// file references. Type entries are strings with fields split by bars; the helpers below cut out
// of them the menu titles and the extensions a panel allows. The open and save functions may hang
// a type menu under the panel, whose target is a helper object held in a local for the whole run.
// Each menu choice changes the allowed types in the running panel and is remembered in the helper,
// from which typeIndex is filled after a confirmation. The two HLXFileRef methods at the end wrap
// these functions and log the outcome.
constexpr char kFileTypePopupChange[] = "fileTypePopupChange:";

// The result owns the new string. Callers use it as a temporary, which lives until the end of the
// statement that passes it to the panel.
NSRef<CFStringRef> cfString(const ucstring &value) {
  return NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(value));
}

// What a panel reads of a type entry: the description (before the first bar) and the extensions
// (between the first and the second bar, split at "/").
ucstring entryDescription(const ucstring &entry) {
  const size_t bar = entry.find(u'|');
  return bar == ucstring::npos ? "Unknown Type"_uc : entry.substr(0, bar);
}

// The entry "Text|.txt/.text|" gives ".txt" and ".text", dots included. Both bars are required:
// "Text|.txt" gives an empty list.
std::vector<ucstring> entryExtensions(const ucstring &entry) {
  std::vector<ucstring> extensions;
  const size_t first = entry.find(u'|');
  const size_t second = first == ucstring::npos ? ucstring::npos : entry.find(u'|', first + 1);
  if (second == ucstring::npos)
    return extensions;
  const ucstring field = entry.substr(first + 1, second - first - 1);
  size_t start = 0;
  // For ".txt/.text" (10 characters) the pieces are 0 to 4 and 5 to 10, then start becomes 11 and
  // the loop ends. Empty pieces, as from a doubled slash, are skipped.
  while (start <= field.size()) {
    // find returns npos after the last slash; the minimum turns that into the end of the field, so
    // the last piece needs no case of its own.
    const size_t slash = std::min(field.find(u'/', start), field.size());
    if (slash > start)
      extensions.push_back(field.substr(start, slash - start));
    start = slash + 1;
  }
  return extensions;
}

// An extension as a panel allows it: without its first character (its dot).
void addAllowedTypes(const ucstring &entry, std::vector<std::string> *allowed) {
  for (const ucstring &extension : entryExtensions(entry)) {
    // A piece of one character would be empty once its dot is gone, so it is left out.
    if (extension.size() > 1)
      allowed->push_back(ucstringToUTF8String(extension.substr(1)));
  }
}

NSRef<CFArrayRef> stringArray(const std::vector<std::string> &values) {
  // strings owns the CFStrings while pointers only borrows them, so both must live until the array
  // is made. Growth of the strings vector does no harm, as the borrowed pointers are those of the
  // CF objects.
  std::vector<NSRef<CFStringRef>> strings;
  std::vector<const void *> pointers;
  for (const std::string &value : values) {
    strings.push_back(NSRef<CFStringRef>::adopt(
        CFStringCreateWithCString(kCFAllocatorDefault, value.c_str(), kCFStringEncodingUTF8)));
    pointers.push_back(strings.back().get());
  }
  // The type callbacks make the array retain its strings, so they outlive the local references.
  return NSRef<CFArrayRef>::adopt(CFArrayCreate(kCFAllocatorDefault, pointers.data(),
                                                static_cast<CFIndex>(pointers.size()),
                                                &kCFTypeArrayCallBacks));
}

// The entry to preselect: -1 without an index, else the index within the entries.
NSInteger preselection(const int16_t *typeIndex, size_t count) {
  if (typeIndex == nullptr || *typeIndex < -1 || count == 0)
    return -1;
  // An index past the end falls back to the last entry: 7 with three entries gives 2. A given -1
  // passes through as -1.
  return std::min<NSInteger>(*typeIndex, static_cast<NSInteger>(count) - 1);
}

// Button, message and starting folder, which every panel takes alike: the start reference's path
// when it is a folder, else its parent folder.
void preparePanel(NSSavePanel *panel, const HLXFileRef &start, const ucstring &prompt,
                  bool chooseButton) {
  if (chooseButton)
    panel->setPrompt(CFSTR("Choose"));
  if (!prompt.empty())
    panel->setMessage(cfString(prompt).get());
  bool isFolder = false;
  // An invalid start reference leaves the choice of the starting folder to the panel.
  if (!start.isValid(&isFolder))
    return;
  const std::string folder = ucstringToUTF8String(start.pathAsString(pathStylePOSIX, isFolder));
  NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(folder.data()),
      static_cast<CFIndex>(folder.size()), true));
  if (url)
    panel->setDirectoryURL(url.get());
}

// The view below the panel's browser: a label and the menu of the entries' titles.
NSRef<NSView *> typeMenuView(bool savePanel, const std::vector<ucstring> &titles,
                             NSInteger selected, HLXFileRefDialogHelper_Mailvane_Plus *target) {
  // The view retains its subviews, so the label and the menu survive the local references that end
  // with this function.
  NSRef<NSView *> view = NSObject::make<NSView>(NSMakeRect(0, 0, 310, 35));
  NSRef<NSTextField *> label = NSObject::make<NSTextField>(savePanel ? NSMakeRect(0, 8, 100, 20)
                                                                     : NSMakeRect(20, 8, 50, 20));
  label->setStringValue(savePanel ? CFSTR("Save As Type:") : CFSTR("Show:"));
  label->setBezeled(false);
  label->setDrawsBackground(false);
  label->setEditable(false);
  label->setSelectable(false);
  label->setFont(
      NSFont::systemFontOfSize(NSFont::systemFontSizeForControlSize(NSControlSizeRegular)));
  NSRef<NSPopUpButton *> menu = NSObject::make<NSPopUpButton>(
      savePanel ? NSMakeRect(100, 5, 200, 25) : NSMakeRect(70, 5, 200, 25), false);
  for (const ucstring &title : titles)
    menu->addItemWithTitle(cfString(title).get());
  // selected is a menu position, not an entry index; the two differ in the open panel, whose menu
  // has an extra first row.
  menu->selectItemAtIndex(selected);
  menu->setTarget(target);
  menu->setAction(kFileTypePopupChange);
  view->addSubview(label.get());
  view->addSubview(menu.get());
  return view;
}

bool confirmed(NSModalResponse response) {
  // Only OK confirms; a run the user never answered counts as Cancel.
  return response == NSModalResponseOK;
}

// Gives an empty string for a null URL, and for a path that does not fit the buffer or has no file
// system form.
std::string pathOfURL(CFURLRef url) {
  char buffer[4096];
  if (url == nullptr || !CFURLGetFileSystemRepresentation(
                            url, true, reinterpret_cast<UInt8 *>(buffer), sizeof buffer))
    return std::string();
  return buffer;
}

// An error text of the reference takes precedence over the result, even when the result is true.
ucstring finishedText(const HLXFileRef &reference, bool result) {
  if (!reference.errorString().empty())
    return reference.errorString();
  return ucstringFromUTF8CStr(result ? "Success" : "Failure");
}

} // namespace

// Returns true only when the user confirmed. The list is emptied first, so after a cancel or a
// failure it holds none of the caller's earlier references.
bool showSelectFileDialog(std::list<HLXFileRef> *chosenFiles, const HLXFileRef &startFolder,
                          const ucstring &prompt, ucstringlist *types, int16_t *typeIndex,
                          bool allowMultiple) {
  if (chosenFiles == nullptr)
    return false;
  chosenFiles->clear();
  try {
    NSRef<NSOpenPanel *> panel = NSOpenPanel::openPanel();
    if (!panel)
      return false;
    preparePanel(panel.get(), startFolder, prompt, true);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(allowMultiple);

    NSRef<HLXFileRefDialogHelper_Mailvane_Plus *> helper;
    const size_t count = types != nullptr ? types->size() : 0;
    const NSInteger selected = preselection(typeIndex, count);
    std::vector<ucstring> titles;
    std::vector<std::string> all;
    // The types allowed at the start: those of the selected entry, or those of every entry when
    // selected is -1. all gathers every entry's types regardless, for the menu's first row.
    std::vector<std::string> current;
    for (size_t index = 0; index < count; ++index) {
      titles.push_back(entryDescription((*types)[index]));
      addAllowedTypes((*types)[index], &all);
      if (selected == -1 || selected == static_cast<NSInteger>(index))
        addAllowedTypes((*types)[index], &current);
    }
    // Entries without any extension restrict nothing, so no menu is shown for them.
    if (!all.empty()) {
      // The extra row shifts the menu by one against the entries: entry 1 sits at position 2. That
      // is why selected + 1 is preselected here and fileTypePopupChange subtracts 1.
      titles.insert(titles.begin(), "All Readable Files"_uc);
      helper = NSObject::make<HLXFileRefDialogHelper_Mailvane_Plus>();
      helper->setDialogType(0);
      helper->setDialog(panel.get());
      helper->setFileTypes(types);
      helper->setAllFileTypes(all);
      helper->setCurrentFileType(selected);
      panel->setAccessoryView(typeMenuView(false, titles, selected + 1, helper.get()).get());
      panel->setAllowedFileTypes(stringArray(current).get());
    }

    const NSModalResponse response = panel->runModal();
    // Closed before the answer is looked at, so that a cancel closes the panel too.
    panel->close();
    if (!confirmed(response))
      return false;
    NSRef<CFArrayRef> urls = panel->URLs();
    for (CFIndex index = 0; urls && index < CFArrayGetCount(urls.get()); ++index) {
      HLXFileRef chosen;
      chosen.parsePath(ucstringFromUTF8String(
          pathOfURL(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls.get(), index)))));
      chosenFiles->push_back(chosen);
    }
    // Without a menu there is no helper, and the caller's index stays as it was.
    if (typeIndex != nullptr && helper)
      *typeIndex = static_cast<int16_t>(helper->currentFileType());
    return true;
  } catch (...) {
    // An exception may come after some files were added; the list must not keep a part of the
    // choice.
    chosenFiles->clear();
    return false;
  }
}

// On a cancel the reference and typeIndex keep their values, as both are written only after the
// confirmation.
bool showSaveFileDialog(HLXFileRef *file, const ucstring &prompt, ucstringlist *types,
                        int16_t *typeIndex, bool noTypeMenu) {
  if (file == nullptr)
    return false;
  try {
    NSRef<NSSavePanel *> panel = NSSavePanel::savePanel();
    if (!panel)
      return false;
    preparePanel(panel.get(), *file, prompt, false);
    ucstring proposedName;
    bool isFolder = false;
    // Only a reference to a file proposes a name; a folder serves just as the place where the
    // panel starts.
    if (file->isValid(&isFolder) && !isFolder) {
      const ucstring last = file->getLastItem(pathStylePOSIX);
      // The old extension is cut off by its length, so that the default extension can be put in
      // its place below.
      proposedName = last.substr(0, last.size() - HLXFileRef::extractFileExtension(last).size());
    }

    const size_t count = types != nullptr ? types->size() : 0;
    const NSInteger selected = preselection(typeIndex, count);
    std::vector<ucstring> titles;
    std::vector<std::string> allowed;
    ucstring defaultExtension;
    for (size_t index = 0; index < count; ++index) {
      const ucstring &entry = (*types)[index];
      titles.push_back(entryDescription(entry));
      const std::vector<ucstring> extensions = entryExtensions(entry);
      // A selected entry restricts the panel and gives its first extension as the default. With -1
      // nothing is restricted, and the first entry that has extensions gives the default: "Any||"
      // followed by "Text|.txt/.text|" yields ".txt".
      if (selected == static_cast<NSInteger>(index)) {
        addAllowedTypes(entry, &allowed);
        if (!extensions.empty())
          defaultExtension = extensions.front();
      } else if (selected == -1 && defaultExtension.empty() && !extensions.empty()) {
        defaultExtension = extensions.front();
      }
    }

    NSRef<HLXFileRefDialogHelper_Mailvane_Plus *> helper;
    // noTypeMenu suppresses only the menu; the allowed types and the default extension still
    // apply.
    if (count > 0 && !noTypeMenu) {
      helper = NSObject::make<HLXFileRefDialogHelper_Mailvane_Plus>();
      helper->setDialogType(1);
      helper->setDialog(panel.get());
      helper->setFileTypes(types);
      // This menu has no row for all files, so positions equal entry indexes and -1 has to become
      // a real row. A caller's -1 can therefore come back as 0 after a confirmation.
      helper->setCurrentFileType(selected == -1 ? 0 : selected);
      panel->setAccessoryView(
          typeMenuView(true, titles, helper->currentFileType(), helper.get()).get());
    }
    if (!allowed.empty())
      panel->setAllowedFileTypes(stringArray(allowed).get());
    panel->setNameFieldStringValue(cfString(proposedName + defaultExtension).get());

    const NSModalResponse response = panel->runModal();
    panel->close();
    if (!confirmed(response))
      return false;
    file->parsePath(ucstringFromUTF8String(pathOfURL(panel->URL().get())));
    if (typeIndex != nullptr && helper)
      *typeIndex = static_cast<int16_t>(helper->currentFileType());
    return true;
  } catch (...) {
    return false;
  }
}

bool showSelectDirectoryDialog(HLXFileRef *folder, const ucstring &prompt) {
  if (folder == nullptr)
    return false;
  try {
    NSRef<NSOpenPanel *> panel = NSOpenPanel::openPanel();
    if (!panel)
      return false;
    preparePanel(panel.get(), *folder, prompt, true);
    // An open panel serves here too, with files switched off and folders switched on.
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    const NSModalResponse response = panel->runModal();
    panel->close();
    if (!confirmed(response))
      return false;
    NSRef<CFArrayRef> urls = panel->URLs();
    // A confirmation without a URL is treated like a cancel and leaves the reference alone.
    if (!urls || CFArrayGetCount(urls.get()) == 0)
      return false;
    folder->parsePath(ucstringFromUTF8String(
        pathOfURL(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls.get(), 0)))));
    return true;
  } catch (...) {
    return false;
  }
}

void HLXFileRefDialogHelper_Mailvane_Plus::fileTypePopupChange(NSPopUpButton *menu) {
  if (menu == nullptr || !dialog_)
    return;
  NSInteger entry = menu->indexOfSelectedItem();
  // Type 0 is the open panel. Its row 0 lifts the restriction to one entry and is recorded as -1;
  // row 3 stands for entry 2.
  if (dialogType_ == 0) {
    if (entry == 0) {
      currentFileType_ = -1;
      dialog_->setAllowedFileTypes(stringArray(allFileTypes_).get());
      dialogRefreshFileView(dialog_->contentView()->subviews());
      return;
    }
    entry -= 1;
  }
  // The cast turns a negative index, as a menu without a selection gives, into a huge number, so
  // this one comparison rejects both ends of the range.
  if (static_cast<size_t>(entry) >= fileTypes_.size())
    return;
  std::vector<std::string> allowed;
  addAllowedTypes(fileTypes_[static_cast<size_t>(entry)], &allowed);
  currentFileType_ = entry;
  dialog_->setAllowedFileTypes(stringArray(allowed).get());
  // Only the open panel has its file list reloaded after a change of type.
  if (dialogType_ == 0)
    dialogRefreshFileView(dialog_->contentView()->subviews());
}

// The panel's own browser views are known only by their class names; a panel without them (this
// one draws no browser) has nothing to reload.
bool HLXFileRefDialogHelper_Mailvane_Plus::dialogRefreshFileView(
    const std::vector<NSRef<NSView *>> &views) {
  // Searches depth first and stops at the first browser view. A match by name ends the search with
  // true even when the view is no NSTableView and nothing is reloaded.
  for (const NSRef<NSView *> &view : views) {
    const std::string name = view->className();
    if (name == "FI_TIconView" || name == "FI_TListView") {
      if (auto *table = dynamic_cast<NSTableView *>(view.get()))
        table->reloadData();
      return true;
    }
    if (name == "FI_TColumnView") {
      dialogRefreshFileView_Column(view->subviews());
      return true;
    }
    if (!view->subviews().empty() && dialogRefreshFileView(view->subviews()))
      return true;
  }
  return false;
}

void HLXFileRefDialogHelper_Mailvane_Plus::dialogRefreshFileView_Column(
    const std::vector<NSRef<NSView *>> &views) {
  // Finding a table ends only the current level: the calling loop goes on with its next sibling,
  // so tables in separate containers are each reloaded.
  for (const NSRef<NSView *> &view : views) {
    if (view->className() == "FI_TBrowserTableView") {
      if (auto *table = dynamic_cast<NSTableView *>(view.get()))
        table->reloadData();
      return;
    }
    if (!view->subviews().empty())
      dialogRefreshFileView_Column(view->subviews());
  }
}

bool HLXFileRefDialogHelper_Mailvane_Plus::respondsToAction(const SEL &action) const {
  return action == kFileTypePopupChange;
}

void HLXFileRefDialogHelper_Mailvane_Plus::performAction(const SEL &action, NSObject *sender) {
  // A sender of another class becomes null here, which fileTypePopupChange ignores.
  if (action == kFileTypePopupChange)
    fileTypePopupChange(dynamic_cast<NSPopUpButton *>(sender));
}

// The open panel works on a list even for a single file, and its one entry is assigned to this
// reference. noTypeMenu reaches only the save panel.
bool HLXFileRef::selectFileNameDialog(HLXFileRefDialogType type, ucstringlist *types,
                                      int16_t *typeIndex, bool noTypeMenu, const ucstring *prompt) {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "HLXFileRef::selectFileNameDialog");
  const ucstring message = prompt != nullptr ? *prompt : ucstring();
  bool result = false;
  if (type == dialogTypeSaveFile) {
    result = showSaveFileDialog(this, message, types, typeIndex, noTypeMenu);
  } else if (type == dialogTypeOpenFile) {
    std::list<HLXFileRef> chosen;
    result = showSelectFileDialog(&chosen, *this, message, types, typeIndex, false);
    if (result && !chosen.empty())
      assign(chosen.front());
  } else {
    // No panel is shown for other types; the result stays false and this text is what the debug
    // scope logs.
    mutableErrorString() = "Unknown Dialog Type."_uc;
  }
  if (scope)
    scope->output(__LINE__, finishedText(*this, result));
  return result;
}

bool HLXFileRef::selectDirNameDialog(const ucstring *prompt) {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "HLXFileRef::selectDirNameDialog");
  // A missing prompt becomes an empty one, for which preparePanel sets no message.
  const bool result = showSelectDirectoryDialog(this, prompt != nullptr ? *prompt : ucstring());
  if (scope)
    scope->output(__LINE__, finishedText(*this, result));
  return result;
}
