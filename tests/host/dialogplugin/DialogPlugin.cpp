// A plug-in with one function, Dialog_Ask ( title ), that shows a modal dialog of that title with
// a text field (tag 1), a secure field (tag 2), OK (Return) and Cancel (Escape), and answers the
// field's text, "cancelled" or "aborted".
#include "host/sdk/TbWrapper.h"

#include <AppKit/AppKit.h>

#include <string>

namespace {

// Registration at init and removal at shutdown both build their id from these four letters, and
// the options string starts with the same four. They must be changed together.
constexpr char kPluginId[] = "DlgT";

// The size is counted in UTF-16 units. An empty text skips the copy, so GetUnicode is not asked
// for zero units.
std::u16string textOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

tbx::TextUniquePtr textFrom(const std::u16string &units) {
  tbx::TextUniquePtr text;
  text->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  return text;
}

// UniChar and char16_t are both 16 bits wide, which is what the cast relies on. A Create function
// hands its reference to the caller, so it is adopted rather than retained a second time.
NSRef<CFStringRef> stringOf(const std::u16string &units) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()),
                                   static_cast<CFIndex>(units.size())));
}

// Receives the clicks of both buttons and turns them into the code that ends the modal loop in
// ask.
class DialogButtons : public NSObject, public NSActionTarget {
public:
  bool respondsToAction(const SEL &action) const override {
    return action == "ok:" || action == "cancel:";
  }
  void performAction(const SEL &action, NSObject *) override {
    // Makes runModalForWindow return with this code. respondsToAction admits two actions, so
    // whatever is not "ok:" here is Cancel.
    NSApp->stopModalWithCode(action == "ok:" ? NSModalResponseOK : NSModalResponseCancel);
  }
};

// The key makes the button react to the keyboard: ask passes a return for OK and the escape
// character for Cancel. A control does not keep its target alive, so the target must outlive the
// button's use.
NSRef<NSButton *> addButton(NSView *parent, CFStringRef title, NSRect frame, DialogButtons *target,
                            const SEL &action, CFStringRef key) {
  NSRef<NSButton *> button = NSObject::make<NSButton>(frame);
  button->setTitle(title);
  button->setTarget(target);
  button->setAction(action);
  button->setKeyEquivalent(key);
  parent->addSubview(button.get());
  return button;
}

tbx::errcode ask(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                 tbx::Data &result) {
  // Declared before the window so that it is destroyed after it, as the buttons still point to it.
  DialogButtons buttons;
  // The style has a title bar but no close button, so the user leaves through OK or Cancel.
  NSRef<NSWindow *> window = NSObject::make<NSWindow>(
      NSMakeRect(0, 0, 320, 130), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  // Parameter 0 is there because the function is registered with a minimum of one.
  window->setTitle(stringOf(textOf(parameters.AtAsText(0))).get());
  NSView *content = window->contentView();
  NSRef<NSTextField *> field = NSObject::make<NSTextField>(NSMakeRect(20, 90, 280, 22));
  field->setTag(1);
  content->addSubview(field.get());
  // What is typed here has no part in the answer, which is taken from the first field.
  NSRef<NSSecureTextField *> secret =
      NSObject::make<NSSecureTextField>(NSMakeRect(20, 60, 280, 22));
  secret->setTag(2);
  content->addSubview(secret.get());
  addButton(content, CFSTR("OK"), NSMakeRect(210, 12, 90, 32), &buttons, "ok:", CFSTR("\r"));
  addButton(content, CFSTR("Cancel"), NSMakeRect(110, 12, 90, 32), &buttons,
            "cancel:", CFSTR("\x1b"));
  window->center();
  // Blocks until the loop is stopped, by a button or from elsewhere in the application.
  const NSModalResponse response = NSApp->runModalForWindow(window.get());
  // The end of the modal loop does not hide the window, so it is taken off the screen here.
  window->orderOut(nullptr);
  // A code from neither button, such as the one abortModal gives, is answered as "aborted".
  std::u16string answer = response == NSModalResponseOK       ? field->stringUnits()
                          : response == NSModalResponseCancel ? u"cancelled"
                                                              : u"aborted";
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  result.SetAsText(*textFrom(answer), *locale);
  return 0;
}

// Function number 1 is the one shutdown unregisters. The answer is 60 on success and -2 if the
// host refuses the registration.
int64_t initialise() {
  tbx::QuadCharUniquePtr id(kPluginId[0], kPluginId[1], kPluginId[2], kPluginId[3]);
  tbx::errcode error = tbx::ExprEnv::RegisterExternalFunctionEx(
      *id, 1, textFrom(u"Dialog_Ask"), textFrom(u"Dialog_Ask ( title )"),
      textFrom(u"test|Shows a dialog."), 1, 1, 0xFF01, ask);
  return error == 0 ? 60 : -2;
}

// Requests other than the name and the options return before the buffer is touched.
void answerString(TbExternCallBlock &block) {
  std::u16string answer;
  if (block.parameter1 == externStringName)
    answer = u"Tabrix Dialog Test Plug-In";
  else if (block.parameter1 == externStringOptions)
    answer = u"DlgT1nnYnnn";
  else
    return;
  // For this message parameter3 holds the buffer's capacity in UTF-16 units and result holds its
  // address.
  auto capacity = static_cast<uint32_t>(block.parameter3);
  // Cuts the answer to the buffer. The name has 26 units, so a capacity of 10 gives "Tabrix Dia".
  if (answer.size() > capacity)
    answer.resize(capacity);
  auto *buffer = reinterpret_cast<char16_t *>(block.result);
  answer.copy(buffer, answer.size());
  // The zero is written when there is room for it: a capacity of 27 puts it at index 26, while a
  // capacity of 26 is filled by the name and gets none.
  if (answer.size() < capacity)
    buffer[answer.size()] = u'\0';
}

} // namespace

extern "C" void TbExternCallProc(TbExternCallBlock *block) {
  switch (block->message) {
  case externMsgInit:
    // An extension version outside 50 to 255 is answered with -1 before anything is registered.
    block->result =
        block->extensionVersion < 50 || block->extensionVersion > 255 ? -1 : initialise();
    break;
  case externMsgShutdown: {
    tbx::QuadCharUniquePtr id(kPluginId[0], kPluginId[1], kPluginId[2], kPluginId[3]);
    tbx::ExprEnv::UnRegisterExternalFunction(*id, 1);
    break;
  }
  case externMsgGetString:
    answerString(*block);
    break;
  default:
    break;
  }
}
