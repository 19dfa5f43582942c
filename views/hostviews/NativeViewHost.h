// Marks the views of the tree that host an AppKit view of their own (a platform view): the
// accessibility bridge and the native-view code find them by this base alone.
#pragma once

class NativeViewHost {
public:
  virtual ~NativeViewHost() = default;
};
