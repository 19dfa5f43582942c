// A base view with bounds of its own and a link to the animation running on it: the base of every
// drawn control.
#pragma once

#include "views/core/BaseView.h"

class Animation;

class BaseBackedView : public BaseView {
public:
  BaseBackedView();
  ~BaseBackedView() override;

  // Its own bounds when it has them: hit walks ask every view they pass.
  Zenth::CoordRect GetBounds() const override;
  Zenth::CoordRect GetExplicitBounds() const override;
  // Redraws the old and new place, tells observers, and the subtree hears of the change.
  void SetExplicitBounds(const Zenth::CoordRect &bounds) override;
  bool HasExplicitBounds() const override;
  // Only forgets that the view has bounds of its own.
  void ClearExplicitBounds() override;
  // Also stops a running animation, without completing it.
  void AncestorStateHasChanged(IView *ancestor, AncestorChange change) override;
  void OnViewOrphanedFromTopLevelHierarchy() override;
  void ScrollBackingStore(const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) override;

  // Whether animations may run now.
  virtual bool GetAllowAnimation() const;

  // The animation running on the view, which the animation itself sets and clears.
  void SetAnimation(Animation *animation) { m_animation = animation; }
  Animation *GetAnimation() const { return m_animation; }

private:
  void AbortAnimation();

  Zenth::CoordRect m_explicitBounds;
  bool m_hasExplicitBounds = false;
  Animation *m_animation = nullptr;
};
