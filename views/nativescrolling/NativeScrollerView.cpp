// Native scrollers of the tree's scroll views: the mapping between the model's value and the
// knob's, and what the platform scroller reports.
#include "views/nativescrolling/NativeScrollerView.h"

#include <algorithm>

// Holds a pair of numbers, the model's value and the knob's, through which SetValue maps towards
// the knob and GetValue maps back. Init has to run first, since the value and knob methods use
// m_scroller without a test. The platform scroller reports to this object, which passes scrolls
// and mouse crossings on to the target if there is one. A drag renews the pair without moving the
// knob, and EndTracking settles it.
void NativeScrollerView::Init(IViewScrollTarget *target, bool vertical) {
  m_vertical = vertical;
  m_scroller = IPlatformViewScroller::Create(this, vertical);
  m_target = target;
  LegacyNativeView::Init(m_scroller->GetPlatformView(), true, true);
  SetScrollerStyle(target != nullptr && target->GetScrollerBehavior() != kScrollerBehaviorAlways
                       ? kScrollerStyleOverlay
                       : kScrollerStyleLegacy);
}

// Values between the ends map linearly on each side of the pair (model, native), so that 0 and 1
// map to themselves; each quotient is taken only where its divisor is positive.
Zenth::Coord NativeScrollerView::GetValue() const {
  const double shown = m_scroller->GetValue().Value();
  const double model = m_modelValue, native = m_nativeValue;
  // With the pair (0.5, 0.25), a knob at 0.125 reads as 0.5 * (0.125 / 0.25) = 0.25, and one at
  // 0.625 as 1 - 0.5 * (0.375 / 0.75) = 0.75.
  if (shown < native)
    return model * (shown / native);
  if (shown > native)
    return 1 - (1 - model) * ((1 - shown) / (1 - native));
  return model;
}

void NativeScrollerView::SetValue(const Zenth::Coord &value) {
  const double wanted = std::clamp(value.Value(), 0.0, 1.0);
  // Pairs the new model value with the knob's present place, so the next mapping starts from where
  // the user holds it.
  if (m_tracking) {
    m_nativeValue = m_scroller->GetValue().Value();
    m_modelValue = wanted;
    return;
  }
  const double model = m_modelValue, native = m_nativeValue;
  // When the wanted value equals the model's, the knob keeps its place. Otherwise, from the pair
  // (0.5, 0.25), 0.75 puts it at 1 - 0.75 * (0.25 / 0.5) = 0.625.
  double shown = native;
  if (wanted < model)
    shown = (wanted / model) * native;
  else if (wanted > model)
    shown = 1 - (1 - native) * ((1 - wanted) / (1 - model));
  m_scroller->SetValue(shown);
  m_nativeValue = shown;
  m_modelValue = wanted;
}

void NativeScrollerView::EndTracking() {
  m_tracking = false;
  // A drag can leave a pair such as (0, 0.02), and setting 0 again would then keep the knob at
  // 0.02. The exact comparison works because SetValue clamps to exactly 0 or 1.
  if (m_modelValue == 0)
    m_nativeValue = 0;
  if (m_modelValue == 1)
    m_nativeValue = 1;
  m_scroller->SetValue(m_nativeValue);
}

Zenth::Coord NativeScrollerView::GetKnobProportion() const {
  return m_scroller->GetKnobProportion();
}

void NativeScrollerView::SetKnobProportion(const Zenth::Coord &proportion) {
  m_scroller->SetKnobProportion(proportion);
}

Zenth::Coord NativeScrollerView::GetPreferredScrollerSize() const {
  return m_scroller->GetPreferredScrollerSize();
}

IViewScroller::ScrollerStyle NativeScrollerView::GetScrollerStyle() const {
  // The target's answer comes before the style stored in the scroller, so SetScrollerStyle does
  // not change this result while there is a target.
  if (m_target != nullptr)
    return m_target->GetScrollerStyle(m_vertical ? kVertical : kHorizontal);
  if (m_scroller != nullptr)
    return m_scroller->GetScrollerStyle();
  return kScrollerStyleOverlay;
}

void NativeScrollerView::SetScrollerStyle(ScrollerStyle style) {
  if (m_scroller != nullptr)
    m_scroller->SetScrollerStyle(style);
}

bool NativeScrollerView::AllowInteractiveScrolling() {
  return m_target != nullptr && m_target->AllowInteractiveScrolling();
}

void NativeScrollerView::OnScroll(IPlatformViewScroller *, ScrollerPart part) {
  // Part values above kKnob are reported as kKnob, and the sender becomes this view in place of
  // the platform scroller.
  if (m_target != nullptr)
    m_target->OnScroll(this, std::min(part, kKnob));
}

void NativeScrollerView::OnMouseEnteredScroller() {
  if (m_target != nullptr)
    m_target->OnMouseEnteredScroller();
}

void NativeScrollerView::OnMouseExitedScroller() {
  if (m_target != nullptr)
    m_target->OnMouseExitedScroller();
}
