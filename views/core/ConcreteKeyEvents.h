// The library's key events: key up, key down (which holds the host's native event until it is
// released) and modifier changes, each copied for another view with the same texts.
#pragma once

#include "views/core/ConcreteEvent.h"
#include "views/core/IKeyEvent.h"

// The operations every key event answers alike.
template <class Interface, int Kind>
class ConcreteKeyEventOfKind : public ConcreteEventWith<Interface, ConcreteKeyEvent> {
public:
  using ConcreteEventWith<Interface, ConcreteKeyEvent>::ConcreteEventWith;
  IKeyEvent *KeyEvent() override { return this; }
  const IKeyEvent *KeyEvent() const override { return this; }
  int KeyEventType() const override { return Kind; }
  unsigned long long Modifiers() const override { return this->m_modifiers; }
};

class ConcreteKeyUpEvent final : public ConcreteKeyEventOfKind<IKeyUpEvent, IKeyEvent::kKeyUp> {
public:
  ConcreteKeyUpEvent(IView *view, double timeStamp, unsigned long long modifiers,
                     const char *characters, const char *rawCharacters, unsigned long long keyCode);
  IKeyUpEvent *UpEvent() override { return this; }
  const IKeyUpEvent *UpEvent() const override { return this; }
  const char *Characters() const override { return m_characters.Get(); }
  const char *RawCharacters() const override { return m_rawCharacters.Get(); }
  unsigned long long KeyCode() const override { return m_keyCode; }
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  OwnedText m_characters;
  OwnedText m_rawCharacters;
  unsigned long long m_keyCode;
};

// Releases the native event when it goes, unless a copy for another view took the duty over.
class ConcreteKeyDownEvent final
    : public ConcreteKeyEventOfKind<IKeyDownEvent, IKeyEvent::kKeyDown> {
public:
  ConcreteKeyDownEvent(IView *view, double timeStamp, unsigned long long modifiers,
                       void *nativeEvent, void (*releaseNativeEvent)(void *),
                       const char *characters, const char *rawCharacters,
                       unsigned long long keyCode);
  IKeyDownEvent *DownEvent() override { return this; }
  const IKeyDownEvent *DownEvent() const override { return this; }
  void *GetNativeEvent() const override { return m_nativeEvent.Get(); }
  const char *Characters() const override { return m_characters.Get(); }
  const char *RawCharacters() const override { return m_rawCharacters.Get(); }
  unsigned long long KeyCode() const override { return m_keyCode; }
  // The copy takes over releasing the native event.
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  // The copy that takes over the release is built from this event's fields.
  ConcreteKeyDownEvent(const ConcreteKeyDownEvent &original, IView *view);

  // First, so that a failure building the texts still releases it.
  mutable NativeObjectReference m_nativeEvent;
  OwnedText m_characters;
  OwnedText m_rawCharacters;
  unsigned long long m_keyCode;
};

class ConcreteKeyModifiersChangedEvent final
    : public ConcreteKeyEventOfKind<IKeyModifiersChangedEvent, IKeyEvent::kModifiersChanged> {
public:
  ConcreteKeyModifiersChangedEvent(IView *view, double timeStamp, unsigned long long modifiers);
  IKeyModifiersChangedEvent *ModifiersChangedEvent() override { return this; }
  const IKeyModifiersChangedEvent *ModifiersChangedEvent() const override { return this; }
  const char *Characters() const override { return nullptr; }
  const char *RawCharacters() const override { return nullptr; }
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;
};
