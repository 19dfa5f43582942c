// User messages to views: posting, sending, draining the immediate queue, and synthesized mouse
// clicks played through the event system.
#include "views/core/Pictor.h"

#include "views/core/EventSystem.h"
#include "views/core/IPictorTimerProvider.h"
#include "views/core/IView.h"

namespace {

// Drains stop after this many passes, so that views posting to each other cannot hold the run
// loop; what is still queued waits for the next drain.
constexpr int kMaximumDrainPasses = 10;

} // namespace

Pictor::Payload Pictor::CopyPayload(const void *data, unsigned long length) {
  if (!data)
    return std::monostate();
  const auto *bytes = static_cast<const unsigned char *>(data);
  return std::vector<unsigned char>(bytes, bytes + length);
}

const void *Pictor::Message::PayloadBytes() const {
  // Bytes of length 0 still arrive as a pointer, which only null data does not give.
  static const unsigned char kNoBytes = 0;
  if (const auto *bytes = std::get_if<std::vector<unsigned char>>(&payload))
    return bytes->empty() ? &kNoBytes : bytes->data();
  if (const auto *record = std::get_if<SynthesizedMouseButtonMessage_>(&payload))
    return record;
  return nullptr;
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
}

void Pictor::DispatchRawMessageToView(IView *view, const Message &message) {
  DispatchUserMessageToView(view, message);
}

void Pictor::DispatchUserMessageToView(IView *view, const Message &message) {
  // Only a record this object built is played: bytes a caller sent with id 0 are an ordinary
  // message, since they cannot hold a live weak reference.
  const auto *record = std::get_if<SynthesizedMouseButtonMessage_>(&message.payload);
  if (message.messageID == 0 && record && view->IsTopLevelView())
    DoSynthesizedMouseMessage(record);
  else
    view->OnMessage(message.messageID, message.PayloadBytes(), message.length);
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
  message.payload =
      SynthesizedMouseButtonMessage_{view->GetWeakSelf(), location, button, modifiers, down, up};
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
