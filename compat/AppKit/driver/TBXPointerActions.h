// The driver's pointer gestures: turning the scroll wheel or swiping on a trackpad, moving the
// pointer over a window's views, dragging a scroller's knob and dragging a window's size, each
// played into the window as AppKit delivers it.
#pragma once

#include <AppKit/NSEvent.h>

#include <initializer_list>

class NSScroller;
class NSView;
class NSWindow;

// A scroll-wheel event at the point (window coordinates), sent to the view under it; the pointer
// moves there first. The time stamp is in seconds since the system started.
void TBXScrollWheel(NSWindow *window, NSPoint point, const NSScrollWheelDeltas &wheel,
                    double timestamp = 0);
// Moves the pointer to the point (window coordinates): the owners of tracking areas it leaves
// hear mouseExited:, then those of areas it enters mouseEntered:.
void TBXMovePointer(NSWindow *window, NSPoint point);
// Moves the pointer into the middle of the view, or out of the view to just beyond its top-left
// corner.
void TBXMovePointerInto(NSView *view);
void TBXMovePointerOutOf(NSView *view);
// Presses on the scroller's knob, drags it so that it stands at each of the values in turn (0 to
// 1, as its value reads at that place) and lets it go. False when the scroller shows no knob or
// is in no window.
bool TBXDragScrollerKnob(NSScroller *scroller, std::initializer_list<double> values);
// The user drags the window's content to the size: its views hear viewWillStartLiveResize before
// and viewDidEndLiveResize after. False when the window cannot be resized.
bool TBXLiveResize(NSWindow *window, NSSize contentSize);
