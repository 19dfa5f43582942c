// Stands in for AppKit's NSTextView (and NSText): editable text that asks its delegate before
// every change, turns keys into text commands, acts on the edit menu's actions through the
// pasteboard, and serves as a window's field editor for the text field being edited.
#pragma once

#include <AppKit/NSView.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSString.h>

#include <string>
#include <vector>

class NSMenu;
class NSTextView;
class NSWindow;

// How an editing session ended, as the field editor reports it.
enum NSTextMovement : NSInteger {
  NSTextMovementOther = 0,
  NSTextMovementTab = 0x11,
  NSTextMovementBacktab = 0x12,
  NSTextMovementReturn = 0x10,
  NSTextMovementCancel = 0x17,
};

extern const CFStringRef NSTextDidBeginEditingNotification;
extern const CFStringRef NSTextDidChangeNotification;
extern const CFStringRef NSTextDidEndEditingNotification;

// The text view's delegate (for a field editor: the control being edited); all optional.
class NSTextViewDelegate {
public:
  virtual ~NSTextViewDelegate() = default;
  virtual bool textShouldBeginEditing(NSTextView *textObject) {
    (void)textObject;
    return true;
  }
  virtual void textDidBeginEditing(NSNotification *notification) { (void)notification; }
  virtual void textDidChange(NSNotification *notification) { (void)notification; }
  virtual bool textShouldEndEditing(NSTextView *textObject) {
    (void)textObject;
    return true;
  }
  // The notification's object is the text view; for a field editor, textMovement() says how
  // the editing ended.
  virtual void textDidEndEditing(NSNotification *notification) { (void)notification; }
  // textView:shouldChangeTextInRange:replacementString:
  virtual bool textViewShouldChangeTextInRange(NSTextView *textView, NSRange range,
                                               CFStringRef replacementString) {
    (void)textView;
    (void)range;
    (void)replacementString;
    return true;
  }
  // textView:doCommandBySelector:; true when the delegate handled the command.
  virtual bool textViewDoCommandBySelector(NSTextView *textView, const SEL &command) {
    (void)textView;
    (void)command;
    return false;
  }
  // textView:menu:forEvent:atIndex:; answers the menu to show.
  virtual NSMenu *textViewMenuForEvent(NSTextView *textView, NSMenu *menu, NSEvent *event,
                                       NSUInteger charIndex) {
    (void)textView;
    (void)event;
    (void)charIndex;
    return menu;
  }
};

class NSTextView : public NSView {
public:
  explicit NSTextView(NSRect frame = NSRect{});
  ~NSTextView() override;

  NSRef<CFStringRef> string() const;
  // Replaces the whole text without asking anybody, as the program (not the user) does.
  void setString(CFStringRef string);
  const std::u16string &units() const { return text_; }
  void setUnits(const std::u16string &text);
  NSTextViewDelegate *delegate() const { return delegate_; }
  void setDelegate(NSTextViewDelegate *delegate) { delegate_ = delegate; }
  bool isEditable() const { return editable_; }
  void setEditable(bool flag) { editable_ = flag; }
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool flag) { selectable_ = flag; }
  bool isRichText() const { return richText_; }
  void setRichText(bool flag) { richText_ = flag; }
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool flag) { fieldEditor_ = flag; }
  NSRange selectedRange() const { return selection_; }
  void setSelectedRange(NSRange range);

  // User input: each goes through the delegate's shouldChange and, in a field editor, the
  // edited control's formatter; false when the change was refused.
  void insertText(const std::u16string &text) override;
  bool insertString(CFStringRef string);
  void insertTabIgnoringFieldEditor(NSObject *sender);
  void insertNewlineIgnoringFieldEditor(NSObject *sender);
  bool replaceSelectionByUser(const std::u16string &text);
  void deleteBackward(NSObject *sender);

  void keyDown(NSEvent *event) override;
  void doCommandBySelector(const SEL &command) override;
  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;
  bool acceptsFirstResponder() const override { return isSelectable(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // The standard Cut, Copy and Paste menu, then whatever the delegate makes of it.
  NSMenu *menuForEvent(NSEvent *event) override;

  // Field editor: starts editing a control's text (the control becomes delegate and next
  // responder), ends it with a movement, or drops it without telling anybody.
  void beginEditing(NSView *client, const std::u16string &text, NSTextViewDelegate *delegate,
                    bool secure);
  bool endEditing(NSTextMovement movement);
  void abandonEditing();
  NSView *editedClient() const { return client_; }
  NSTextMovement textMovement() const { return movement_; }
  bool isSecure() const { return secure_; }
  // Internal: the window whose field editor this is.
  void setEditorWindow(NSWindow *window) { editorWindow_ = window; }
  NSWindow *owningWindow() const;

  void drawRect(NSRect dirtyRect) override;

private:
  struct Snapshot {
    std::u16string text;
    NSRange selection;
  };
  bool change(NSRange range, const std::u16string &replacement, bool recordUndo);
  void notify(CFStringRef name);
  void undoOrRedo(std::vector<Snapshot> &from, std::vector<Snapshot> &to);

  std::u16string text_;
  NSRange selection_{0, 0};
  NSTextViewDelegate *delegate_ = nullptr;
  bool editable_ = true;
  bool selectable_ = true;
  bool richText_ = true;
  bool fieldEditor_ = false;
  bool secure_ = false;
  bool editingBegan_ = false;
  bool changedSinceFocus_ = false;
  NSView *client_ = nullptr;
  NSWindow *editorWindow_ = nullptr;
  NSTextMovement movement_ = NSTextMovementOther;
  std::vector<Snapshot> undoStack_;
  std::vector<Snapshot> redoStack_;
};

typedef NSTextView NSText;
