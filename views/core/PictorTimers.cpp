// Repeating timers shared between views: one provider timer per interval, however many views
// use it, and the one-shot timers of delayed messages.
#include "views/core/Pictor.h"

#include "views/core/IPictorTimerProvider.h"
#include "views/core/IView.h"
#include "views/graphics/PictorAssert.h"

// Shares one provider timer among the views that ask for the same interval and counts each view's
// acquisitions. Fires arrive at the static OnTimer and go on to HandleTimer, which drains the
// immediate queue and then either calls the views of a shared timer or delivers a delayed message.
// m_timersByInterval owns the Timer objects and m_timersByID points at the same ones, so both maps
// must change together.
int Pictor::m_handlingTimer = 0;

// Sharing needs exactly equal float intervals. Each successful call must be matched by a
// ReleaseTimer with the returned id; a null view gets 0.
unsigned long long Pictor::AcquireTimer(IView *view, float interval) {
  PICTOR_ASSERT(interval > 0.0f, "Pictor");
  if (!view)
    return 0;
  std::unique_ptr<Timer> &entry = m_timersByInterval[interval];
  Timer *timer = entry.get();
  if (!timer) {
    entry = std::make_unique<Timer>();
    timer = entry.get();
    timer->interval = interval;
    timer->providerTimerID = m_timerProvider->InstallTimer(interval, &Pictor::OnTimer, this);
    m_timersByID[timer->providerTimerID] = timer;
  }
  // try_emplace leaves an existing entry alone, so a second acquisition by the same view raises
  // its count to 2 and it must release twice. The weak reference does not keep the view alive.
  auto [client, added] =
      timer->m_viewClientReferenceCountsByID.try_emplace(view->ID(), view->GetWeakSelf(), 1);
  if (!added)
    ++client->second.second;
  return timer->providerTimerID;
}

void Pictor::ReleaseTimer(IView *view, unsigned long long timerID) {
  if (!view)
    return;
  auto existingTimerByID = m_timersByID.find(timerID);
  PICTOR_ASSERT(existingTimerByID != m_timersByID.end(), "Pictor");
  Timer *pTimerUsed = existingTimerByID->second;
  auto viewReferenceCountFound = pTimerUsed->m_viewClientReferenceCountsByID.find(view->ID());
  PICTOR_ASSERT(viewReferenceCountFound != pTimerUsed->m_viewClientReferenceCountsByID.end(),
                "Pictor");
  PICTOR_ASSERT(viewReferenceCountFound->second.second > 0, "Pictor");
  if (--viewReferenceCountFound->second.second > 0)
    return;
  pTimerUsed->m_viewClientReferenceCountsByID.erase(viewReferenceCountFound);
  if (!pTimerUsed->m_viewClientReferenceCountsByID.empty())
    return;
  // The entry in m_timersByInterval goes last, because erasing it destroys the Timer whose
  // interval the lookup still reads.
  m_timerProvider->DeInstallTimer(timerID);
  m_timersByID.erase(existingTimerByID);
  auto existingTimerByInterval = m_timersByInterval.find(pTimerUsed->interval);
  PICTOR_ASSERT(existingTimerByInterval != m_timersByInterval.end(), "Pictor");
  m_timersByInterval.erase(existingTimerByInterval);
}

void Pictor::OnTimer(unsigned long long timerID, void *pictor) {
  // A count rather than a flag, since a handler may run a nested loop in which another timer
  // fires. It is static, so it covers all Pictor objects.
  ++m_handlingTimer;
  static_cast<Pictor *>(pictor)->HandleTimer(timerID);
  --m_handlingTimer;
  PICTOR_ASSERT(m_handlingTimer >= 0, "Pictor");
}

void Pictor::HandleTimer(unsigned long long timerID) {
  DispatchImmediateMessages();
  if (auto found = m_timersByID.find(timerID); found != m_timersByID.end()) {
    // Clients are collected first: their OnTimer may acquire and release timers, even this one.
    std::vector<std::weak_ptr<IView>> clients;
    for (auto &[viewID, client] : found->second->m_viewClientReferenceCountsByID)
      if (IView::ViewIfExistsAndIsNotInOrphanedHierarchy(client.first))
        clients.push_back(client.first);
    // Each is resolved again before its call, since an earlier client may have destroyed it.
    for (const std::weak_ptr<IView> &client : clients)
      if (std::shared_ptr<IView> view = client.lock(); view && !view->IsOrphaned())
        view->OnTimer(timerID);
    return;
  }
  auto delayed = m_delayedMessages.find(timerID);
  if (delayed == m_delayedMessages.end() || delayed->second.remainingFires-- != 1)
    return;
  // The message is moved out and its timer removed before delivery, so whatever OnMessage does to
  // m_delayedMessages cannot disturb it or deliver it twice.
  Message message = std::move(delayed->second);
  m_delayedMessages.erase(delayed);
  m_timerProvider->DeInstallTimer(timerID);
  DeliverOrDiscard(message, true);
}

bool Pictor::HandlingTimer() {
  return m_handlingTimer > 0;
}

void Pictor::ForceRemoveAllTimers() {
  // The intervals are copied because the loop below erases from the map. Views' counts are dropped
  // too, so a later ReleaseTimer with an old id fails its assertion.
  std::vector<float> intervals;
  for (auto &[interval, timer] : m_timersByInterval)
    intervals.push_back(interval);
  for (float interval : intervals) {
    auto timerFoundByInterval = m_timersByInterval.find(interval);
    PICTOR_ASSERT(timerFoundByInterval != m_timersByInterval.end(), "Pictor");
    Timer *timer = timerFoundByInterval->second.get();
    auto timerFoundByID = m_timersByID.find(timer->providerTimerID);
    PICTOR_ASSERT(timerFoundByID != m_timersByID.end(), "Pictor");
    m_timerProvider->DeInstallTimer(timer->providerTimerID);
    m_timersByID.erase(timerFoundByID);
    m_timersByInterval.erase(timerFoundByInterval);
  }
}
