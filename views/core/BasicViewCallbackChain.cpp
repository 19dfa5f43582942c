// Callback lists of controls.
#include "views/core/BasicViewCallbackChain.h"

#include <algorithm>

void BasicViewCallbackChain::AddCallback(Callback callback, void *data) {
  m_callbacks.emplace_back(callback, data);
}

void BasicViewCallbackChain::RemoveCallback(Callback callback, void *data) {
  std::erase(m_callbacks, std::make_pair(callback, data));
}

void BasicViewCallbackChain::ClearCallbacks() {
  m_callbacks.clear();
}

void BasicViewCallbackChain::InvokeCallbacks(IView *view, int code) {
  // From a copy: a callback may change the list.
  std::vector<std::pair<Callback, void *>> callbacks = m_callbacks;
  for (auto &[callback, data] : callbacks)
    callback(view, code, data);
}
