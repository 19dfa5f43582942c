// The document view a scrollable content view makes when the host gives it none: a container
// that never has a host view of its own and always renders its children.
#pragma once

#include "views/core/CVComposite.h"

class CVCompositeDocumentView : public CVComposite {
public:
  CVCompositeDocumentView() { SetChildrenRenderingPolicy(2); }

  bool WantsNativeView() const override { return false; }
  void CreateNativeViewIfNeeded() override {}
  void SynchNativeFrame(const Zenth::CoordRect &, const Zenth::CoordRect &, int) override {}
};
