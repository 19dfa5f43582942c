// Fills core's hook table with the host view when libPictor loads.
#include "views/core/BaseView.h"
#include "views/core/NativeViewCast.h"
#include "views/core/PlatformServices.h"
#include "views/hostviews/NativeView_Mac.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/CoordNative.h"

namespace {

// The tree keeps native views as untyped pointers, so the pointer is first taken back to the
// CFRuntimeBase it stands for, and only then can the dynamic cast check the class. Null and
// objects of other classes give null, which the hooks below rely on.
NativeView_Mac *hostViewOf(const void *nativeView) {
  if (nativeView == nullptr)
    return nullptr;
  auto *object =
      static_cast<NSObject *>(static_cast<CFRuntimeBase *>(const_cast<void *>(nativeView)));
  return dynamic_cast<NativeView_Mac *>(object);
}

void createHostView(IView &view) {
  auto *node = dynamic_cast<BaseView *>(&view);
  if (node == nullptr)
    return;
  PTPerformQueue::nativeUICreationQueue()->invokeIfCurrentOrAddThenWaitUntilDone(YES, [node] {
    // Checked on the queue rather than before it, so that a view made while this call was waiting
    // is not replaced.
    if (node->GetNativeView() != nullptr)
      return;
    NSRef<NativeView_Mac *> hostView = NSObject::make<NativeView_Mac>(node);
    node->SetNativeView(static_cast<NSObject *>(hostView.get()));
  });
}

void displayHostView(IView &view, const Zenth::CoordRect &rect) {
  NativeView_Mac *hostView = hostViewOf(view.GetNativeView());
  if (hostView == nullptr)
    return;
  // A zero rectangle asks for the whole view, not for nothing.
  if (rect == Zenth::CoordRect::kZero)
    hostView->updateLayerContents();
  else
    hostView->updateLayerContentsInRect(Zenth::MakeNativeRect(rect));
}

bool isHostView(const void *nativeView) {
  return hostViewOf(nativeView) != nullptr;
}

void detachHostView(void *nativeView) {
  // The host view can outlive its node; its methods test for this null before they use the node.
  if (NativeView_Mac *hostView = hostViewOf(nativeView))
    hostView->setBaseview(nullptr);
}

NSImage *copyHostViewImageForCache(void *nativeView) {
  NativeView_Mac *hostView = hostViewOf(nativeView);
  if (hostView == nullptr || hostView->shouldTile())
    return nullptr;
  // The reference is handed over to the caller, who has to release it.
  return hostView->imageForView().release();
}

const bool registered = [] {
  PlatformServices &services = platformServices();
  services.createHostView = createHostView;
  services.displayHostView = displayHostView;
  services.isHostView = isHostView;
  services.detachHostView = detachHostView;
  services.copyHostViewImageForCache = copyHostViewImageForCache;
  return true;
}();

} // namespace
