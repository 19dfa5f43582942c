// What the library's events are built from: the data records under each kind (the view, held
// strongly while the event lives; the time stamp; the type; the modifiers), the template that
// answers an interface's common operations from them, owned copies of texts, and native objects
// with their release functions.
#pragma once

#include "views/core/IEvent.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The event's data. The view is held by a strong reference taken from its weak self, so that it
// outlives every handler of the event; a view that no shared pointer owns gives an event without
// a view.
class ConcreteEvent {
public:
  ConcreteEvent(IView *view, double timeStamp, int eventType);

protected:
  std::shared_ptr<IView> m_view;
  double m_timeStamp;
  std::int32_t m_eventType;
};

class ConcreteMouseEvent : public ConcreteEvent {
public:
  ConcreteMouseEvent(IView *view, double timeStamp, unsigned long long modifiers);

protected:
  unsigned long long m_modifiers;
};

class ConcreteKeyEvent : public ConcreteEvent {
public:
  ConcreteKeyEvent(IView *view, double timeStamp, unsigned long long modifiers);

protected:
  unsigned long long m_modifiers;
};

class ConcreteTextInputEvent : public ConcreteEvent {
public:
  ConcreteTextInputEvent(IView *view, double timeStamp);
};

// Answers IEvent's own operations from the data record: each concrete event derives from its
// interface and its record through this.
template <class Interface, class Record> class ConcreteEventWith : public Record, public Interface {
public:
  using Record::Record;
  double TimeStamp() const override { return this->m_timeStamp; }
  int EventType() const override { return this->m_eventType; }
  IView *View() const override { return this->m_view.get(); }
};

// An owned copy of a NUL-terminated text; null stays null.
class OwnedText {
public:
  explicit OwnedText(const char *text) {
    if (text)
      m_text.emplace(text);
  }
  const char *Get() const { return m_text ? m_text->c_str() : nullptr; }

private:
  std::optional<std::string> m_text;
};

// A native object that crossed into the library with the function that releases it: the holder
// calls the function once, when it goes, unless it handed the duty on.
class NativeObjectReference {
public:
  NativeObjectReference(void *object, void (*release)(void *))
      : m_object(object), m_release(release) {}
  ~NativeObjectReference() {
    if (m_release)
      m_release(m_object);
  }
  NativeObjectReference(const NativeObjectReference &) = delete;
  NativeObjectReference &operator=(const NativeObjectReference &) = delete;

  void *Get() const { return m_object; }
  // A new holder of the same object that will release it; this one keeps the pointer only.
  NativeObjectReference HandOver() { return {m_object, std::exchange(m_release, nullptr)}; }

private:
  void *m_object;
  void (*m_release)(void *);
};

// A location of the event's view in terms of another view: the event's view's event view is asked
// for the point in terms of the other view's event view. Without both views the point stays.
Zenth::CoordPoint LocationInTermsOfView(const IView *eventView, IView *other,
                                        const Zenth::CoordPoint &location);
