// An AppKit view placed among the drawn views (a native scroller, a web viewer, any view the host
// puts in the tree), seen without AppKit types: view-tree code places, sizes, scales, shows and
// hides it through this interface, and its delegate hears when it leaves its superview.
#pragma once

#include "host/support/CoordRect.h"

#include <string>

class IPlatformView;

// Implemented by the host: the library only reports removals to it.
class IPlatformViewDelegate {
public:
  virtual ~IPlatformViewDelegate() = default;
  virtual void PlatformViewRemovedFromSuperview(IPlatformView *view) = 0;
};

// Kinds of platform views a host may ask for.
extern const std::string kPlatformViewHScrollerID;
extern const std::string kPlatformViewVScrollerID;
extern const std::string kPlatformViewWebViewerID;

class IPlatformView {
public:
  // A platform view over a new plain AppKit view, whatever the kind; the caller owns it.
  static IPlatformView *Create(const std::string &kind);

  virtual ~IPlatformView() = default;

  virtual void AddToSuperview(IPlatformView *superview) = 0;
  // Implementations call this one last, after a removal: it tells the delegate.
  virtual void RemoveFromSuperview() = 0;
  virtual IPlatformView *GetSuperview() const = 0;
  // In the superview's coordinates.
  virtual void SetFrame(const Zenth::CoordRect &frame) = 0;
  virtual Zenth::CoordRect GetFrame() const = 0;
  // Units of the frame per unit of the view's own coordinates, on each axis.
  virtual void SetScaleFactor(const Zenth::CoordSize &scale) = 0;
  virtual Zenth::CoordSize GetScaleFactor() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // The rectangle, given in the other view's coordinates, in this view's; the scale is not used.
  virtual Zenth::CoordRect ConvertRectFromView(const Zenth::CoordRect &rect, IPlatformView *from,
                                               Zenth::Coord scale) const = 0;

  void AddSubview(IPlatformView *child) { child->AddToSuperview(this); }
  void SetPlatformViewDelegate(IPlatformViewDelegate *delegate) { m_delegate = delegate; }
  IPlatformViewDelegate *GetPlatformViewDelegate() const { return m_delegate; }

private:
  IPlatformViewDelegate *m_delegate = nullptr;
};
