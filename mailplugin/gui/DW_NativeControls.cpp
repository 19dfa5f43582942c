// The dialog toolkit's own view classes.
#include "mailplugin/gui/DW_NativeControls.h"

// Behaviour of the toolkit's own view classes: where the caret goes on focus, how a link label
// looks and reports a click, when a scroll view shows its focus ring, and how a tab view is
// enabled as a whole. The classes work apart from each other, except that the tab view passes its
// enabled state to its pages and they pass it to their direct subviews. The scroll view decides
// about its ring in needsDisplay and paints it in drawRect, with shouldDrawFocusRing_ carrying the
// decision between them.
bool CustomTextField_Mailvane_Plus::becomeFirstResponder() {
  const bool accepted = NSTextField::becomeFirstResponder();
  if (accepted && !autoSelect_) {
    // An empty range at the text's length, counted in UTF-16 units, replaces the selection made on
    // taking the focus.
    if (NSTextView *editor = currentEditor())
      editor->setSelectedRange(NSRange{static_cast<CFIndex>(editor->units().size()), 0});
  }
  return accepted;
}

NSMenu *CustomTextField_Mailvane_Plus::textViewMenuForEvent(NSTextView *textView, NSMenu *menu,
                                                            NSEvent *event, NSUInteger charIndex) {
  (void)textView;
  (void)event;
  (void)charIndex;
  if (customDelegate_ != nullptr)
    customDelegate_->customTextFieldUpdateContextualMenu(this, menu);
  return menu;
}

HyperlinkLabel_Mailvane_Plus::HyperlinkLabel_Mailvane_Plus(NSRect frame) : NSTextField(frame) {
  setEditable(false);
  setSelectable(false);
  showAsLink();
}

// Applied again after each text change by both setters, so the link look does not depend on what
// the base setter does to the attributes.
void HyperlinkLabel_Mailvane_Plus::showAsLink() {
  setTextColor(NSColor::blueColor());
  setUnderlineStyle(1);
}

void HyperlinkLabel_Mailvane_Plus::setStringValue(CFStringRef value) {
  NSTextField::setStringValue(value);
  showAsLink();
}

void HyperlinkLabel_Mailvane_Plus::setStringUnits(const std::u16string &value) {
  NSTextField::setStringUnits(value);
  showAsLink();
}

void HyperlinkLabel_Mailvane_Plus::resetCursorRects() {
  addCursorRect(bounds(), NSCursor::pointingHandCursor());
}

// The press is not passed on to NSTextField, whose own handling could track the mouse and take the
// release that mouseUp reports.
void HyperlinkLabel_Mailvane_Plus::mouseDown(NSEvent *event) {
  (void)event;
}

void HyperlinkLabel_Mailvane_Plus::mouseUp(NSEvent *event) {
  (void)event;
  // The delegate may be missing or may not answer to actions; the click then has no effect.
  auto *target = dynamic_cast<NSActionTarget *>(delegate());
  if (target != nullptr && target->respondsToAction(kHyperlinkLabelClickAction))
    target->performAction(kHyperlinkLabelClickAction, this);
}

FocusScrollView_Mailvane_Plus::FocusScrollView_Mailvane_Plus(NSRect frame) : NSScrollView(frame) {
  // The base class tiled before this class existed.
  tile();
}

void FocusScrollView_Mailvane_Plus::setShowsFocusRing(bool shows) {
  showsFocusRing_ = shows;
  shouldDrawFocusRing_ = false;
  lastResponder_ = nullptr;
}

// Besides answering the redraw question, this compares the focus with the one seen last, and
// forces a redraw when it has moved.
bool FocusScrollView_Mailvane_Plus::needsDisplay() {
  if (!showsFocusRing_)
    return NSScrollView::needsDisplay();
  NSWindow *owner = window();
  bool drawRing = false;
  NSResponder *responder = nullptr;
  if (owner != nullptr && owner->isKeyWindow()) {
    responder = owner->firstResponder();
    if (responder == lastResponder_)
      return NSScrollView::needsDisplay();
    auto *view = dynamic_cast<NSView *>(responder);
    // The field editor stands in for the field it edits.
    if (auto *editor = dynamic_cast<NSTextView *>(responder);
        editor != nullptr && editor->isFieldEditor() && editor->editedClient() != nullptr)
      view = editor->editedClient();
    drawRing = view != nullptr && view->isDescendantOf(this);
  } else if (lastResponder_ == nullptr) {
    // A window that is not key and has no remembered responder needs nothing more. If one is
    // remembered, the code below runs once to take the ring away, and forgets it.
    return NSScrollView::needsDisplay();
  }
  shouldDrawFocusRing_ = drawRing;
  lastResponder_ = responder;
  setKeyboardFocusRingNeedsDisplayInRect(bounds());
  return true;
}

void FocusScrollView_Mailvane_Plus::tile() {
  NSScrollView::tile();
  NSRect content = contentView()->frame();
  contentView()->setFrame(CGRectInset(content, 1, 1));
}

void FocusScrollView_Mailvane_Plus::drawFocusRingMask() const {
  NSBezierPath::fillRect(bounds());
}

void FocusScrollView_Mailvane_Plus::drawRect(NSRect dirtyRect) {
  NSScrollView::drawRect(dirtyRect);
  // The ring is drawn in its own graphics state, so that the ring-only style does not reach the
  // border drawn next.
  if (shouldDrawFocusRing_) {
    NSGraphicsContext::saveGraphicsState();
    NSSetFocusRingStyle(NSFocusRingOnly);
    drawFocusRingMask();
    NSGraphicsContext::restoreGraphicsState();
  }
  NSGraphicsContext::saveGraphicsState();
  NSRef<NSBezierPath *> border = NSBezierPath::bezierPathWithRect(bounds());
  border->setLineWidth(1);
  // The line is centred on the edge of the bounds, so the clip keeps just its inner half.
  border->addClip();
  NSColor::grayColor()->setStroke();
  border->stroke();
  NSGraphicsContext::restoreGraphicsState();
}

void CustomTabViewItem_Mailvane_Plus::setEnabled(bool enabled) {
  if (view() == nullptr)
    return;
  for (const NSRef<NSView *> &subview : view()->subviews()) {
    // Subviews that are not controls have no enabled state to set and are merely redrawn.
    if (auto *control = dynamic_cast<NSControl *>(subview.get()))
      control->setEnabled(enabled);
    subview->setNeedsDisplay(true);
  }
}

void CustomTabView_Mailvane_Plus::setEnabled(bool enabled) {
  for (const NSRef<NSTabViewItem *> &item : tabViewItems()) {
    if (auto *page = dynamic_cast<CustomTabViewItem_Mailvane_Plus *>(item.get()))
      page->setEnabled(enabled);
  }
  setNeedsDisplay(true);
}
