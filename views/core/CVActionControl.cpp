// Action controls' set-up and enabling.
#include "views/core/CVActionControl.h"

// Resets, places, enables and disables a control.
void CVActionControl::Init() {
  m_flags = Flags{};
}

// Init is virtual, so a derived control resets its own state here, before the new frame leads it
// to compute geometry from that state.
void CVActionControl::InitWithPositionAndSize(const Zenth::CoordPoint &position,
                                              const Zenth::CoordPoint &size) {
  Init();
  SetFrameFromPositionAndSize(position, size);
}

void CVActionControl::Disable() {
  if (m_flags.disabled)
    return;
  m_flags.disabled = true;
  if (GetParent())
    NeedsDisplay(true);
}

void CVActionControl::Enable() {
  if (!m_flags.disabled)
    return;
  m_flags.disabled = false;
  if (GetParent())
    NeedsDisplay(true);
}
