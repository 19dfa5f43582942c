// Key events as views read them: key up, key down and a change of the held modifier keys, with
// the characters typed as NUL-terminated UTF-8.
#pragma once

#include "views/core/IEvent.h"

class IKeyDownEvent;
class IKeyModifiersChangedEvent;
class IKeyUpEvent;

class IKeyEvent : public IEvent {
public:
  // What KeyEventType() answers.
  enum Kind : int {
    kKeyUp = 0,
    kKeyDown = 1,
    kModifiersChanged = 2,
  };

  virtual int KeyEventType() const = 0;
  // The bits of EventModifier.
  virtual unsigned long long Modifiers() const = 0;
  virtual IKeyUpEvent *UpEvent();
  virtual const IKeyUpEvent *UpEvent() const;
  virtual IKeyDownEvent *DownEvent();
  virtual const IKeyDownEvent *DownEvent() const;
  virtual IKeyModifiersChangedEvent *ModifiersChangedEvent();
  virtual const IKeyModifiersChangedEvent *ModifiersChangedEvent() const;
  // The host's native event behind a key down; null for other events.
  virtual void *GetNativeEvent() const;
};

class IKeyUpEvent : public IKeyEvent {
public:
  // May be null.
  virtual const char *Characters() const = 0;
  // The characters without the modifiers applied; may be null.
  virtual const char *RawCharacters() const = 0;
  virtual unsigned long long KeyCode() const = 0;
};

class IKeyDownEvent : public IKeyEvent {
public:
  virtual const char *Characters() const = 0;
  virtual const char *RawCharacters() const = 0;
  virtual unsigned long long KeyCode() const = 0;
};

// Both texts are always null.
class IKeyModifiersChangedEvent : public IKeyEvent {
public:
  virtual const char *Characters() const = 0;
  virtual const char *RawCharacters() const = 0;
};
