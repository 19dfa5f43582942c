// Stands in for AppKit's NSTextField and NSSecureTextField: labels and edit fields, edited
// through the window's field editor, with the control-text delegate calls.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSTextView.h>

class NSColor;

extern const CFStringRef NSControlTextDidBeginEditingNotification;
extern const CFStringRef NSControlTextDidChangeNotification;
extern const CFStringRef NSControlTextDidEndEditingNotification;

// NSTextFieldDelegate with NSControlTextEditingDelegate; every method is optional. The
// notifications' object is the control.
class NSTextFieldDelegate {
public:
  virtual ~NSTextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(NSNotification *notification) { (void)notification; }
  virtual void controlTextDidChange(NSNotification *notification) { (void)notification; }
  virtual void controlTextDidEndEditing(NSNotification *notification) { (void)notification; }
  // control:textShouldEndEditing:
  virtual bool controlTextShouldEndEditing(NSControl *control, NSTextView *fieldEditor) {
    (void)control;
    (void)fieldEditor;
    return true;
  }
  // control:textView:doCommandBySelector:; true when the delegate handled the command.
  virtual bool controlTextViewDoCommandBySelector(NSControl *control, NSTextView *textView,
                                                  const SEL &command) {
    (void)control;
    (void)textView;
    (void)command;
    return false;
  }
};

class NSTextField : public NSControl, public NSTextViewDelegate {
public:
  explicit NSTextField(NSRect frame = NSRect{});

  bool isEditable() const { return editable_; }
  void setEditable(bool flag) { editable_ = flag; }
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool flag) { selectable_ = flag; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool flag) { bezeled_ = flag; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
  NSColor *textColor() const { return textColor_.get(); }
  void setTextColor(NSColor *color);
  NSInteger underlineStyle() const { return underlineStyle_; }
  void setUnderlineStyle(NSInteger style) { underlineStyle_ = style; }
  NSTextFieldDelegate *delegate() const { return delegate_; }
  void setDelegate(NSTextFieldDelegate *delegate) { delegate_ = delegate; }
  // Secure fields keep their text out of every snapshot, transcript and log.
  virtual bool isSecure() const { return false; }

  // While the field is edited, its value is the field editor's text.
  std::u16string stringUnits() const override;
  void setStringUnits(const std::u16string &value) override;

  bool acceptsFirstResponder() const override { return isSelectable() && isEnabled(); }
  bool becomeFirstResponder() override;
  void mouseDown(NSEvent *event) override;
  void rightMouseDown(NSEvent *event) override;
  // A label is found by its text.
  bool locatePartTitled(const std::u16string &title, NSPoint *point) const override;
  void drawRect(NSRect dirtyRect) override;
  bool performKeyEquivalent(NSEvent *event) override {
    (void)event;
    return false;
  }

  // The field editor's delegate calls.
  void textDidBeginEditing(NSNotification *notification) override;
  void textDidChange(NSNotification *notification) override;
  bool textShouldEndEditing(NSTextView *textObject) override;
  void textDidEndEditing(NSNotification *notification) override;
  bool textViewDoCommandBySelector(NSTextView *textView, const SEL &command) override;

protected:
  void postToDelegate(CFStringRef name);

private:
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool drawsBackground_ = true;
  NSInteger underlineStyle_ = 0;
  NSRef<NSColor *> textColor_;
  NSTextFieldDelegate *delegate_ = nullptr;
};

class NSSecureTextField : public NSTextField {
public:
  using NSTextField::NSTextField;
  bool isSecure() const override { return true; }
};
