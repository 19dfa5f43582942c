// Stands in for AppKit's NSControl: a view with a cell, a tag, an enabled state, a string value
// and a target and action.
#pragma once

#include <AppKit/NSCell.h>
#include <AppKit/NSView.h>

class NSFont;
class NSTextView;

class NSControl : public NSView {
public:
  explicit NSControl(NSRect frame = NSRect{});

  NSCell *cell() const { return cell_.get(); }
  void setCell(NSCell *cell) { cell_ = NSRef<NSCell *>::retain(cell); }
  NSInteger tag() const override { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  bool isEnabled() const { return cell_->isEnabled(); }
  virtual void setEnabled(bool enabled);
  NSActionTarget *target() const { return target_; }
  void setTarget(NSActionTarget *target) { target_ = target; }
  const SEL &action() const { return action_; }
  void setAction(const SEL &action) { action_ = action; }
  NSFormatter *formatter() const { return cell_->formatter(); }
  void setFormatter(NSFormatter *formatter) { cell_->setFormatter(formatter); }
  NSTextAlignment alignment() const { return alignment_; }
  void setAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
  NSFont *font() const;
  void setFont(NSFont *font);

  // The string value is the cell's title for buttons and the text for fields.
  virtual NSRef<CFStringRef> stringValue() const;
  virtual void setStringValue(CFStringRef value);
  virtual std::u16string stringUnits() const { return cell_->titleUnits(); }
  virtual void setStringUnits(const std::u16string &value);
  NSInteger integerValue() const;
  int intValue() const { return static_cast<int>(integerValue()); }
  virtual double doubleValue() const;
  virtual void setDoubleValue(double value);
  void setIntegerValue(NSInteger value) { setDoubleValue(static_cast<double>(value)); }

  bool sendAction(const SEL &action, NSActionTarget *target);
  // A click as the user makes it: the action is sent when the control is enabled.
  virtual void performClick(NSObject *sender);
  // The field editor while this control is being edited, else null.
  NSTextView *currentEditor() const;

  bool canBecomeKeyView() const override;

private:
  NSRef<NSCell *> cell_;
  NSInteger tag_ = 0;
  NSActionTarget *target_ = nullptr;
  SEL action_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  NSRef<NSFont *> font_;
};
