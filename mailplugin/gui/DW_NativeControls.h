// The dialog toolkit's own AppKit view classes, used where the plain classes do not behave as a
// dialog needs: a flipped view, an edit field that can leave its text unselected on focus and
// lets its owner fill its contextual menu, a label that acts as a link, a scroll view that draws
// its own focus ring and border, and a tab view whose pages are enabled as a whole.
#pragma once

#include <AppKit/AppKit.h>

// A view whose origin is its top-left corner, so layout coordinates apply to its subviews as
// they are.
class FlippedNSView_Mailvane_Plus : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

class CustomTextField_Mailvane_Plus;

// Told before an edit field shows its contextual menu, to add to it.
class CustomTextFieldDelegate_Mailvane_Plus {
public:
  virtual ~CustomTextFieldDelegate_Mailvane_Plus() = default;
  virtual void customTextFieldUpdateContextualMenu(CustomTextField_Mailvane_Plus *field,
                                                   NSMenu *menu) {
    (void)field;
    (void)menu;
  }
};

class CustomTextField_Mailvane_Plus : public NSTextField {
public:
  explicit CustomTextField_Mailvane_Plus(NSRect frame = NSRect{}) : NSTextField(frame) {}

  // True (the start) selects the whole text when the field takes the focus; false puts the
  // caret after the last character.
  bool autoSelect() const { return autoSelect_; }
  void setAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
  // Not owned.
  CustomTextFieldDelegate_Mailvane_Plus *customDelegate() const { return customDelegate_; }
  void setCustomDelegate(CustomTextFieldDelegate_Mailvane_Plus *delegate) {
    customDelegate_ = delegate;
  }

  bool becomeFirstResponder() override;
  // The field is its field editor's delegate, so it is asked before the editor's menu shows.
  NSMenu *textViewMenuForEvent(NSTextView *textView, NSMenu *menu, NSEvent *event,
                               NSUInteger charIndex) override;

private:
  bool autoSelect_ = true;
  CustomTextFieldDelegate_Mailvane_Plus *customDelegate_ = nullptr;
};

// The selector a hyperlink label's delegate answers to be told of a click.
inline constexpr char kHyperlinkLabelClickAction[] = "hyperlinkLabelClick_Mailvane_Plus:";

// Blue, underlined, neither editable nor selectable; a click (on release) is reported to its
// delegate when the delegate takes kHyperlinkLabelClickAction as an action.
class HyperlinkLabel_Mailvane_Plus : public NSTextField {
public:
  explicit HyperlinkLabel_Mailvane_Plus(NSRect frame = NSRect{});

  // The text is shown blue and underlined, whenever it is set.
  void setStringValue(CFStringRef value) override;
  void setStringUnits(const std::u16string &value) override;
  void resetCursorRects() override;
  void mouseDown(NSEvent *event) override;
  void mouseUp(NSEvent *event) override;

private:
  void showAsLink();
};

// The frame around multi-line edits and list boxes: a one-point grey border, and a focus ring
// while the window is key and the focus is inside it.
class FocusScrollView_Mailvane_Plus : public NSScrollView {
public:
  explicit FocusScrollView_Mailvane_Plus(NSRect frame = NSRect{});

  bool showsFocusRing() const { return showsFocusRing_; }
  // Also forgets the focus seen last and takes the ring away until the focus changes.
  void setShowsFocusRing(bool shows);
  bool shouldDrawFocusRing() const { return shouldDrawFocusRing_; }
  void setShouldDrawFocusRing(bool draw) { shouldDrawFocusRing_ = draw; }
  // Only compared, never messaged.
  NSResponder *lastResponder() const { return lastResponder_; }
  void setLastResponder(NSResponder *responder) { lastResponder_ = responder; }
  NSInteger tag() const override { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }

  // Follows the focus at every redraw check.
  bool needsDisplay() override;
  // Leaves a one-point margin around the content for the border.
  void tile() override;
  void drawRect(NSRect dirtyRect) override;
  void drawFocusRingMask() const;
  NSRect focusRingMaskBounds() const { return bounds(); }

private:
  bool showsFocusRing_ = false;
  bool shouldDrawFocusRing_ = false;
  NSResponder *lastResponder_ = nullptr;
  NSInteger tag_ = 0;
};

class CustomTabViewItem_Mailvane_Plus : public NSTabViewItem {
public:
  using NSTabViewItem::NSTabViewItem;
  // Enables or disables the controls placed directly on the page (not those inside boxes).
  void setEnabled(bool enabled);
};

class CustomTabView_Mailvane_Plus : public NSTabView {
public:
  using NSTabView::NSTabView;
  // Enables or disables every page.
  void setEnabled(bool enabled);
};
