// The native scroll view's delegate: it hears AppKit move the clip view and moves the tree's
// scroll view to follow.
#pragma once

#include <Foundation/NSNotification.h>
#include <Foundation/NSObject.h>

class ScrollView;

class ScrollViewDelegate_Mac : public NSObject {
public:
  ScrollView *scrollView() const { return scrollView_; }
  void setScrollView(ScrollView *scrollView) { scrollView_ = scrollView; }
  // NSViewBoundsDidChangeNotification of the native clip view.
  void boundsDidChange(NSNotification *notification);

private:
  ScrollView *scrollView_ = nullptr;
};
