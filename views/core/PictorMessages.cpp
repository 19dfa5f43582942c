// User messages to views: posting, sending, draining the immediate queue, and synthesized mouse
// clicks played through the event system.
#include "views/core/Pictor.h"

#include "views/core/EventSystem.h"
#include "views/core/IPictorTimerProvider.h"
#include "views/core/IView.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Drains stop after this many passes, so that views posting to each other cannot hold the run
// loop; what is still queued waits for the next drain.
constexpr int kMaximumDrainPasses = 10;

} // namespace

void *Pictor::CopyPayload(const void *data, unsigned long length) {
  if (!data)
    return nullptr;
  void *payload = std::malloc(length ? length : 1);
  if (!payload)
    throw std::bad_alloc();
  std::memcpy(payload, data, length);
  return payload;
}

void Pictor::FreePayload(Message &message) {
  if (message.holdsSynthesizedMouseRecord && message.payload)
    static_cast<SynthesizedMouseButtonMessage_ *>(message.payload)
        ->~SynthesizedMouseButtonMessage_();
  std::free(message.payload);
  message.payload = nullptr;
  message.holdsSynthesizedMouseRecord = false;
}

void Pictor::PostMessageToView(IView *view, void *data, unsigned long length,
                               unsigned long long messageID, double delaySeconds) {
  if (view)
    PostMessageToView(view->GetWeakSelf(), data, length, messageID, delaySeconds);
}

Pictor::Message Pictor::MakeMessage(const std::weak_ptr<IView> &view, const void *data,
                                    unsigned long length, unsigned long long messageID) {
  Message message;
  message.payload = CopyPayload(data, length);
  message.length = length;
  message.messageID = messageID;
  message.target = view;
  return message;
}

void Pictor::PostMessageToView(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                               unsigned long long messageID, double delaySeconds) {
  QueueMessage(MakeMessage(view, data, length, messageID), delaySeconds);
}

void Pictor::QueueMessage(Message message, double delaySeconds) {
  if (delaySeconds <= 0) {
    m_immediateMessages.push_back(std::move(message));
    return;
  }
  unsigned long long timerID =
      m_timerProvider->InstallTimer(static_cast<float>(delaySeconds), &Pictor::OnTimer, this);
  message.remainingFires = 1;
  message.timerID = timerID;
  m_delayedMessages[timerID] = std::move(message);
}

void Pictor::SendMessageToView(IView *view, void *data, unsigned long length,
                               unsigned long long messageID, bool onlyIfNotOrphaned) {
  if (view)
    SendMessageToView(view->GetWeakSelf(), data, length, messageID, onlyIfNotOrphaned);
}

void Pictor::SendMessageToView(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                               unsigned long long messageID, bool onlyIfNotOrphaned) {
  Message message = MakeMessage(view, data, length, messageID);
  DeliverOrDiscard(message, onlyIfNotOrphaned);
}

void Pictor::DeliverOrDiscard(Message &message, bool onlyIfNotOrphaned) {
  // The target is held for the delivery, so that a view that lets go of itself in OnMessage dies
  // only afterwards.
  std::shared_ptr<IView> target = message.target.lock();
  if (target && !(onlyIfNotOrphaned && target->IsOrphaned()))
    DispatchUserMessageToView(target.get(), message);
  else
    FreePayload(message);
}

void Pictor::DispatchRawMessageToView(IView *view, const Message &message) {
  DispatchUserMessageToView(view, message);
}

void Pictor::DispatchUserMessageToView(IView *view, const Message &message) {
  Message delivered = message;
  // Only a record this object built is played: bytes a caller sent with id 0 are an ordinary
  // message, since they cannot hold a live weak reference.
  if (message.messageID == 0 && message.holdsSynthesizedMouseRecord && view->IsTopLevelView())
    DoSynthesizedMouseMessage(static_cast<const SynthesizedMouseButtonMessage_ *>(message.payload));
  else
    view->OnMessage(message.messageID, message.payload, message.length);
  FreePayload(delivered);
}

void Pictor::DispatchImmediateMessages() {
  for (int pass = 0; pass < kMaximumDrainPasses && !m_immediateMessages.empty(); ++pass) {
    std::vector<Message> batch = std::move(m_immediateMessages);
    m_immediateMessages.clear();
    for (Message &message : batch)
      DeliverOrDiscard(message, true);
  }
}

void Pictor::DoSynthesizedMouseMessage(const SynthesizedMouseButtonMessage_ *record) {
  if (!record)
    return;
  // The view is looked up again for the up: the down's handlers may have let go of it.
  if (record->down) {
    std::shared_ptr<IView> view = record->view.lock();
    if (!view)
      return;
    m_eventSystem->SystemEventRelativeToView_MouseDown(
        view.get(), record->modifiers, record->location, record->button, 0.0, 1, true);
  }
  if (record->up) {
    std::shared_ptr<IView> view = record->view.lock();
    if (!view)
      return;
    m_eventSystem->SystemEventRelativeToView_MouseUp(
        view.get(), record->modifiers, record->location, record->button, 0.0, 1, true);
  }
}

void Pictor::SendSynthesizedMouseRecord(IView *view, const Zenth::CoordPoint &location, int button,
                                        unsigned long long modifiers, bool down, bool up) {
  if (!view)
    return;
  Message message;
  message.payload = std::malloc(sizeof(SynthesizedMouseButtonMessage_));
  if (!message.payload)
    throw std::bad_alloc();
  new (message.payload)
      SynthesizedMouseButtonMessage_{view->GetWeakSelf(), location, button, modifiers, down, up};
  message.holdsSynthesizedMouseRecord = true;
  message.length = sizeof(SynthesizedMouseButtonMessage_);
  message.messageID = 0;
  message.target = view->GetWeakSelf();
  DeliverOrDiscard(message, true);
}

void Pictor::SynthesizeMouseButtonDown(IView *view, const Zenth::CoordPoint &location, int button,
                                       unsigned long long modifiers) {
  SendSynthesizedMouseRecord(view, location, button, modifiers, true, false);
}

void Pictor::SynthesizeMouseButtonUp(IView *view, const Zenth::CoordPoint &location, int button,
                                     unsigned long long modifiers) {
  SendSynthesizedMouseRecord(view, location, button, modifiers, false, true);
}

void Pictor::SynthesizeMouseButtonClick(IView *view, const Zenth::CoordPoint &location, int button,
                                        unsigned long long modifiers) {
  SendSynthesizedMouseRecord(view, location, button, modifiers, true, true);
}
