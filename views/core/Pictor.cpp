// The view-system object's life (with its event system), its registry of views and its
// view-visible notifications.
#include "views/core/Pictor.h"

#include "host/support/Mutex.h"
#include "views/core/EventSystem.h"
#include "views/core/IPictorTimerProvider.h"
#include "views/core/IView.h"

float Pictor::kHeartBeartInterval = 2.0f;

Pictor *Pictor::GetDefaultInstance() {
  // A view in a static object made before the first call would be destroyed after this one: the
  // registry it leaves as it goes must still be there.
  static Pictor *instance = new Pictor(*IPictorTimerProvider::DefaultProvider());
  return instance;
}

void Pictor::DestroyDefaultInstance() {}

Pictor::Pictor(IPictorTimerProvider &timerProvider)
    : m_eventSystem(std::make_unique<EventSystem>(this)), m_lastViewID(IView::kNullViewID),
      m_lock(std::make_unique<Zenth::ReentrantMutex>(2)), m_timerProvider(&timerProvider) {}

Pictor::~Pictor() {
  ForceRemoveAllTimers();
  // Messages still waiting die with the object; their timers must not call into it afterwards.
  for (auto &[timerID, message] : m_delayedMessages)
    m_timerProvider->DeInstallTimer(timerID);
  // Held events may hold the last references to views, which leave the registry as they go.
  m_eventSystem.reset();
}

unsigned long long Pictor::AddNewView(IView *view) {
  unsigned long long id = ++m_lastViewID;
  m_views[id] = view;
  return id;
}

void Pictor::RemoveView(IView *view) {
  if (!view)
    return;
  auto found = m_views.find(view->ID());
  if (found != m_views.end() && found->second == view)
    m_views.erase(found);
}

bool Pictor::ViewExists(unsigned long long id) const {
  return m_views.find(id) != m_views.end();
}

IView *Pictor::ViewIfExists(unsigned long long id) const {
  auto found = m_views.find(id);
  return found == m_views.end() ? nullptr : found->second;
}

IView *Pictor::ViewIfExistsAndIsNotInOrphanedHierarchy(unsigned long long id) const {
  IView *view = ViewIfExists(id);
  return view && !view->IsOrphaned() ? view : nullptr;
}

bool Pictor::ViewExistsAndIsNotInOrphanedHierarchy(unsigned long long id) const {
  return ViewIfExistsAndIsNotInOrphanedHierarchy(id) != nullptr;
}

void Pictor::AddViewVisibleNotification(IView *view) {
  if (view)
    view->m_secondFlags |= IView::kVisibleNotificationRequested;
}

void Pictor::SendViewVisibleNotification(IView *view) {
  if (!view || !(view->m_secondFlags & IView::kVisibleNotificationRequested))
    return;
  view->m_secondFlags &= ~IView::kVisibleNotificationRequested;
  Zenth::CoordRect visible;
  if (view->GetVisibleBounds_Accurate(visible) && !view->IsOrphaned())
    view->ViewVisibleNotification(visible);
  else
    view->m_secondFlags |= IView::kVisibleNotificationRequested;
}

void Pictor::DumpViews(const IViewDumpFormat &) {}
