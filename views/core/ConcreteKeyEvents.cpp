// Key events and their copies for other views.
#include "views/core/ConcreteKeyEvents.h"

// Builds key events from the values handed in and rebuilds each for another view. A copy changes
// the view alone, since a key event has no location to convert. Key up and modifier changes are
// copied through their ordinary constructors; key down goes through a private one, because the
// duty to release its native event has to pass from the original to the copy.
ConcreteKeyUpEvent::ConcreteKeyUpEvent(IView *view, double timeStamp, unsigned long long modifiers,
                                       const char *characters, const char *rawCharacters,
                                       unsigned long long keyCode)
    : ConcreteKeyEventOfKind(view, timeStamp, modifiers), m_characters(characters),
      m_rawCharacters(rawCharacters), m_keyCode(keyCode) {}

IEvent *ConcreteKeyUpEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteKeyUpEvent(view, m_timeStamp, m_modifiers, m_characters.Get(),
                                m_rawCharacters.Get(), m_keyCode);
}

ConcreteKeyDownEvent::ConcreteKeyDownEvent(IView *view, double timeStamp,
                                           unsigned long long modifiers, void *nativeEvent,
                                           void (*releaseNativeEvent)(void *),
                                           const char *characters, const char *rawCharacters,
                                           unsigned long long keyCode)
    : ConcreteKeyEventOfKind(view, timeStamp, modifiers),
      m_nativeEvent(nativeEvent, releaseNativeEvent), m_characters(characters),
      m_rawCharacters(rawCharacters), m_keyCode(keyCode) {}

// HandOver runs before the texts are built, as its field is declared first, and moves the release
// from the original to this event. It can act on a const original because that field is mutable.
ConcreteKeyDownEvent::ConcreteKeyDownEvent(const ConcreteKeyDownEvent &original, IView *view)
    : ConcreteKeyEventOfKind(view, original.m_timeStamp, original.m_modifiers),
      m_nativeEvent(original.m_nativeEvent.HandOver()), m_characters(original.m_characters.Get()),
      m_rawCharacters(original.m_rawCharacters.Get()), m_keyCode(original.m_keyCode) {}

// Const in its signature, yet after this call the original no longer releases the native event.
IEvent *ConcreteKeyDownEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteKeyDownEvent(*this, view);
}

ConcreteKeyModifiersChangedEvent::ConcreteKeyModifiersChangedEvent(IView *view, double timeStamp,
                                                                   unsigned long long modifiers)
    : ConcreteKeyEventOfKind(view, timeStamp, modifiers) {}

IEvent *ConcreteKeyModifiersChangedEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteKeyModifiersChangedEvent(view, m_timeStamp, m_modifiers);
}
