// The library's text-input events: an insertion (which holds the host's native event until it is
// released), marked text (which holds the host's user data until it is released) and the end of
// a composition. They are never copied for another view.
#pragma once

#include "views/core/ConcreteEvent.h"
#include "views/core/ITextInputEvent.h"

#include <utility>
#include <vector>

// The operations every text-input event answers alike.
template <class Interface, int Kind>
class ConcreteTextInputEventOfKind : public ConcreteEventWith<Interface, ConcreteTextInputEvent> {
public:
  using ConcreteEventWith<Interface, ConcreteTextInputEvent>::ConcreteEventWith;
  // The event itself seen as a general text-input event; it makes no new object.
  ITextInputEvent *TextInputEvent() override { return this; }
  const ITextInputEvent *TextInputEvent() const override { return this; }
  // Tells a caller which narrow accessor fits: kInsert goes with InsertEvent, kSetMarkedText with
  // SetMarkedTextEvent and kUnmarkText with UnmarkTextEvent.
  int TextInputEventType() const override { return Kind; }
};

class ConcreteTextInputInsertEvent final
    : public ConcreteTextInputEventOfKind<ITextInputInsertEvent, ITextInputEvent::kInsert> {
public:
  // The native event and its release function belong together, and the new event takes over the
  // duty to release. The replacement range arrives as two ints and is stored as one pair.
  ConcreteTextInputInsertEvent(IView *view, double timeStamp, const char *text,
                               unsigned long long keyCode, bool fromKeyboard, void *nativeEvent,
                               void (*releaseNativeEvent)(void *), bool shouldReplace,
                               int replacementFirst, int replacementSecond);
  ITextInputInsertEvent *InsertEvent() override { return this; }
  const ITextInputInsertEvent *InsertEvent() const override { return this; }
  // Lent to the caller: the event keeps the duty to release it, so the pointer must not be used
  // once the event is gone.
  void *GetNativeEvent() const override { return m_nativeEvent.Get(); }
  // Does not guard GetReplacementRange, which returns its stored numbers either way; ask this
  // before using them.
  bool ShouldReplace() const override { return m_shouldReplace; }
  bool IsFromKeyboardEvent() const override { return m_fromKeyboard; }
  void GetReplacementRange(int &first, int &second) const override;
  const char *Characters() const override { return m_characters.Get(); }
  unsigned long long KeyCode() const override { return m_keyCode; }

private:
  // First, so that a failure building the text still releases it.
  NativeObjectReference m_nativeEvent;
  OwnedText m_characters;
  unsigned long long m_keyCode;
  bool m_fromKeyboard;
  bool m_shouldReplace;
  // Kept exactly as passed in, also when ShouldReplace is false.
  std::pair<std::int32_t, std::int32_t> m_replacementRange;
};

class ConcreteTextInputSetMarkedTextEvent final
    : public ConcreteTextInputEventOfKind<ITextInputSetMarkedTextEvent,
                                          ITextInputEvent::kSetMarkedText> {
public:
  // Takes three ranges of one type, in the order replacement, marked text, selection. Swapping any
  // two would compile, so check the order at each call.
  ConcreteTextInputSetMarkedTextEvent(IView *view, double timeStamp, const char *text,
                                      std::pair<int, int> replacementRange,
                                      std::pair<int, int> newMarkedTextRange,
                                      bool shouldSetNewSelection,
                                      std::pair<int, int> newSelectionRangeInMarkedText,
                                      const std::vector<IEvent::IMEUnderline> &underlines,
                                      void *userData, void (*releaseUserData)(void *));
  ITextInputSetMarkedTextEvent *SetMarkedTextEvent() override { return this; }
  const ITextInputSetMarkedTextEvent *SetMarkedTextEvent() const override { return this; }
  bool ShouldSetNewSelection() const override { return m_shouldSetNewSelection; }
  void GetNewSelectionRangeInMarkedText(int &first, int &second) const override;
  void GetNewMarkedTextRange(int &first, int &second) const override;
  void GetReplacementRange(int &first, int &second) const override;
  // Comes from the event's own text field, so a caller that needs the text later has to copy it.
  const char *Characters() const override { return m_characters.Get(); }
  int GetNumUnderlineRangesInNewMarkedText() const override;
  // Returns true and fills the outputs for an index from 0 up to the count less one; otherwise the
  // outputs keep their old values.
  bool GetUnderlineRangeInNewMarkedText(int index, int &rangeFirst, int &rangeSecond,
                                        int &style) const override;
  // Still held by this event, which releases it; the caller only borrows it.
  void *GetUserData() const override { return m_userData.Get(); }

private:
  // First, so that a failure building the rest still releases it.
  NativeObjectReference m_userData;
  OwnedText m_characters;
  std::pair<std::int32_t, std::int32_t> m_replacementRange;
  std::pair<std::int32_t, std::int32_t> m_newMarkedTextRange;
  bool m_shouldSetNewSelection;
  std::pair<std::int32_t, std::int32_t> m_newSelectionRangeInMarkedText;
  // The event's own list, in the order given, which is the order the index follows.
  std::vector<IEvent::IMEUnderline> m_underlines;
};

// Has no fields of its own: neither text nor a range comes with the end of a composition, so a
// receiver has to know the marked text already.
class ConcreteTextInputUnmarkTextEvent final
    : public ConcreteTextInputEventOfKind<ITextInputUnmarkTextEvent, ITextInputEvent::kUnmarkText> {
public:
  ConcreteTextInputUnmarkTextEvent(IView *view, double timeStamp);
  ITextInputUnmarkTextEvent *UnmarkTextEvent() override { return this; }
  const ITextInputUnmarkTextEvent *UnmarkTextEvent() const override { return this; }
};
