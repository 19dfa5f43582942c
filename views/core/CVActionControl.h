// A drawn control that tells registered callbacks when the user acts on it, and can be disabled.
#pragma once

#include "views/core/BasicViewCallbackChain.h"
#include "views/core/CVBasic.h"

class CVActionControl : public CVBasic {
public:
  // Clears the flags.
  virtual void Init();
  // Init, then the frame.
  virtual void InitWithPositionAndSize(const Zenth::CoordPoint &position,
                                       const Zenth::CoordPoint &size);

  void AddCallback(BasicViewCallbackChain::Callback callback, void *data) {
    m_callbacks.AddCallback(callback, data);
  }
  void RemoveCallback(BasicViewCallbackChain::Callback callback, void *data) {
    m_callbacks.RemoveCallback(callback, data);
  }
  void InvokeCallbacks(IView *view, int code) { m_callbacks.InvokeCallbacks(view, code); }

  // Redraw only on a change, and only under a parent.
  void Disable();
  void Enable();
  bool IsDisabled() const { return m_flags.disabled; }
  bool IsTracking() const { return m_flags.tracking; }
  bool IsInside() const { return m_flags.inside; }

protected:
  // Set together by Init, as one word.
  struct Flags {
    bool reserved = false; // set by the scroll bar, read by no one
    bool tracking = false; // a press is in progress
    bool disabled = false;
    bool inside = false; // the pointer is over the part that was pressed
  };
  static_assert(sizeof(Flags) == 4);

  Flags m_flags;

private:
  BasicViewCallbackChain m_callbacks;
};
