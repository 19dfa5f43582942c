// A list of plain callbacks that a control calls, in the order they were added, with itself and
// a code.
#pragma once

#include <utility>
#include <vector>

class IView;

class BasicViewCallbackChain {
public:
  using Callback = void (*)(IView *view, int code, void *data);

  // The same pair may be added more than once; it then runs as often.
  void AddCallback(Callback callback, void *data);
  // Removes every pair equal to this one.
  void RemoveCallback(Callback callback, void *data);
  void ClearCallbacks();
  void InvokeCallbacks(IView *view, int code);

private:
  std::vector<std::pair<Callback, void *>> m_callbacks;
};
