// A drawn control that draws nothing itself: a plain container of other views.
#pragma once

#include "views/core/CVBasic.h"

class CVComposite : public CVBasic {
public:
  virtual void InitWithPositionAndSize(const Zenth::CoordPoint &position,
                                       const Zenth::CoordPoint &size) {
    SetFrameFromPositionAndSize(position, size);
  }
  void DrawView(IGraphics *, const Zenth::CoordRect &) override {}
};
