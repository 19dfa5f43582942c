// Text-input events: their ranges and underlines, handed back as the host gave them.
#include "views/core/ConcreteTextInputEvents.h"

// Builds the text-input events and hands their ranges and underlines back through output
// parameters. An insertion and a marked text each take an outside object together with the
// function that releases it, and hold it for their own lifetime. Ranges are stored as pairs and
// returned number for number, with no check of their order or sign. Underlines are read by asking
// for their count and then fetching them by index.
ConcreteTextInputInsertEvent::ConcreteTextInputInsertEvent(
    IView *view, double timeStamp, const char *text, unsigned long long keyCode, bool fromKeyboard,
    void *nativeEvent, void (*releaseNativeEvent)(void *), bool shouldReplace, int replacementFirst,
    int replacementSecond)
    : ConcreteTextInputEventOfKind(view, timeStamp), m_nativeEvent(nativeEvent, releaseNativeEvent),
      m_characters(text), m_keyCode(keyCode), m_fromKeyboard(fromKeyboard),
      m_shouldReplace(shouldReplace), m_replacementRange(replacementFirst, replacementSecond) {}

void ConcreteTextInputInsertEvent::GetReplacementRange(int &first, int &second) const {
  first = m_replacementRange.first;
  second = m_replacementRange.second;
}

// The underline list is copied, so the caller's vector may change or go once this returns. The
// user data is taken over before the text and the list are built, following the order of the
// fields.
ConcreteTextInputSetMarkedTextEvent::ConcreteTextInputSetMarkedTextEvent(
    IView *view, double timeStamp, const char *text, std::pair<int, int> replacementRange,
    std::pair<int, int> newMarkedTextRange, bool shouldSetNewSelection,
    std::pair<int, int> newSelectionRangeInMarkedText,
    const std::vector<IEvent::IMEUnderline> &underlines, void *userData,
    void (*releaseUserData)(void *))
    : ConcreteTextInputEventOfKind(view, timeStamp), m_userData(userData, releaseUserData),
      m_characters(text), m_replacementRange(replacementRange),
      m_newMarkedTextRange(newMarkedTextRange), m_shouldSetNewSelection(shouldSetNewSelection),
      m_newSelectionRangeInMarkedText(newSelectionRangeInMarkedText), m_underlines(underlines) {}

// Fills both outputs whatever ShouldSetNewSelection says, so a caller has to ask that first to
// know whether the range counts.
void ConcreteTextInputSetMarkedTextEvent::GetNewSelectionRangeInMarkedText(int &first,
                                                                           int &second) const {
  first = m_newSelectionRangeInMarkedText.first;
  second = m_newSelectionRangeInMarkedText.second;
}

void ConcreteTextInputSetMarkedTextEvent::GetNewMarkedTextRange(int &first, int &second) const {
  first = m_newMarkedTextRange.first;
  second = m_newMarkedTextRange.second;
}

void ConcreteTextInputSetMarkedTextEvent::GetReplacementRange(int &first, int &second) const {
  first = m_replacementRange.first;
  second = m_replacementRange.second;
}

// The upper bound for the index below: with a count of 2, indices 0 and 1 are valid.
int ConcreteTextInputSetMarkedTextEvent::GetNumUnderlineRangesInNewMarkedText() const {
  return static_cast<int>(m_underlines.size());
}

bool ConcreteTextInputSetMarkedTextEvent::GetUnderlineRangeInNewMarkedText(int index,
                                                                           int &rangeFirst,
                                                                           int &rangeSecond,
                                                                           int &style) const {
  // The sign is tested before the cast, so the unsigned comparison sees no negative index. With
  // two underlines, -1 and 2 both return false and leave the three outputs untouched, so a caller
  // must not read them then.
  if (index < 0 || static_cast<std::size_t>(index) >= m_underlines.size())
    return false;
  const IEvent::IMEUnderline &underline = m_underlines[static_cast<std::size_t>(index)];
  rangeFirst = underline.rangeFirst;
  rangeSecond = underline.rangeSecond;
  style = underline.style;
  return true;
}

// Passes on only the view and the time stamp; the kind of event says the rest.
ConcreteTextInputUnmarkTextEvent::ConcreteTextInputUnmarkTextEvent(IView *view, double timeStamp)
    : ConcreteTextInputEventOfKind(view, timeStamp) {}
