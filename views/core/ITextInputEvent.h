// Text-input (input method) events as views read them: inserted text, marked text being composed
// and the end of a composition. Ranges are the host's, handed back unchanged.
#pragma once

#include "views/core/IEvent.h"

class ITextInputInsertEvent;
class ITextInputSetMarkedTextEvent;
class ITextInputUnmarkTextEvent;

class ITextInputEvent : public IEvent {
public:
  // What TextInputEventType() answers.
  enum Kind : int {
    kInsert = 0,
    kSetMarkedText = 1,
    kUnmarkText = 2,
  };

  virtual int TextInputEventType() const = 0;
  virtual ITextInputInsertEvent *InsertEvent();
  virtual const ITextInputInsertEvent *InsertEvent() const;
  virtual ITextInputSetMarkedTextEvent *SetMarkedTextEvent();
  virtual const ITextInputSetMarkedTextEvent *SetMarkedTextEvent() const;
  virtual ITextInputUnmarkTextEvent *UnmarkTextEvent();
  virtual const ITextInputUnmarkTextEvent *UnmarkTextEvent() const;
  // The host's native event behind an insertion; null for other events.
  virtual void *GetNativeEvent() const;
};

class ITextInputInsertEvent : public ITextInputEvent {
public:
  virtual bool ShouldReplace() const = 0;
  virtual bool IsFromKeyboardEvent() const = 0;
  virtual void GetReplacementRange(int &first, int &second) const = 0;
  // NUL-terminated UTF-8; may be null.
  virtual const char *Characters() const = 0;
  virtual unsigned long long KeyCode() const = 0;
};

class ITextInputSetMarkedTextEvent : public ITextInputEvent {
public:
  virtual bool ShouldSetNewSelection() const = 0;
  virtual void GetNewSelectionRangeInMarkedText(int &first, int &second) const = 0;
  virtual void GetNewMarkedTextRange(int &first, int &second) const = 0;
  virtual void GetReplacementRange(int &first, int &second) const = 0;
  virtual const char *Characters() const = 0;
  virtual int GetNumUnderlineRangesInNewMarkedText() const = 0;
  // False, with the outputs untouched, for an index outside the underline ranges.
  virtual bool GetUnderlineRangeInNewMarkedText(int index, int &rangeFirst, int &rangeSecond,
                                                int &style) const = 0;
  virtual void *GetUserData() const = 0;
};

class ITextInputUnmarkTextEvent : public ITextInputEvent {};
