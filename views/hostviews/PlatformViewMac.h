// A platform view over an AppKit view. Once it is added to a superview, the view sits in a plain
// container view of its own, which is what goes into the superview and carries the frame, the
// scale and the visibility; the view fills the container's bounds. Platform views of this class
// placed in one that dies are left without a superview, as AppKit leaves the subviews of a view.
#pragma once

#include "views/hostviews/IPlatformView.h"

#include <Foundation/NSObject.h>

#include <vector>

class NSView;

class PlatformViewMac : public IPlatformView {
public:
  // With retain, the view is kept until this object dies. The superview is the platform view
  // whose view already holds this view, if any.
  PlatformViewMac(NSView *view, bool retain, IPlatformView *superview);
  ~PlatformViewMac() override;
  PlatformViewMac(const PlatformViewMac &) = delete;
  PlatformViewMac &operator=(const PlatformViewMac &) = delete;

  void AddToSuperview(IPlatformView *superview) override;
  // Takes the view out of its container and the container out of the superview; the delegate
  // hears of it only when the view was in a superview.
  void RemoveFromSuperview() override;
  IPlatformView *GetSuperview() const override { return m_superview; }
  // Rounded outwards to whole points.
  void SetFrame(const Zenth::CoordRect &frame) override;
  Zenth::CoordRect GetFrame() const override;
  void SetScaleFactor(const Zenth::CoordSize &scale) override;
  Zenth::CoordSize GetScaleFactor() const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  Zenth::CoordRect ConvertRectFromView(const Zenth::CoordRect &rect, IPlatformView *from,
                                       Zenth::Coord scale) const override;

  NSView *GetNSView() const { return m_view; }
  // The wrapped view of a platform view of this class; null for null and for other classes.
  static NSView *GetNSView(IPlatformView *view);

private:
  // The view that sits in the superview and carries the geometry: the container when there is
  // one, else the view itself.
  NSView *OuterView() const;
  void SetSuperview(IPlatformView *superview);

  NSView *m_view;
  NSRef<NSView *> m_container;
  IPlatformView *m_superview = nullptr;
  // The superview when it is of this class, which then lists this view among its subviews.
  PlatformViewMac *m_listingSuperview = nullptr;
  std::vector<PlatformViewMac *> m_subviews;
  // Holds the view when it was retained.
  NSRef<NSView *> m_viewReference;
};
