// The view-system object: the registry of live views by id, its event system, user messages to
// views (at once, at the next drain, or after a delay), synthesized mouse clicks, and repeating
// timers shared by all views that ask for the same interval.
#pragma once

#include "host/support/CoordPoint.h"

#include <boost/pool/pool_alloc.hpp>
#include <boost/unordered_map.hpp>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace Zenth {
class ReentrantMutex;
}

class EventSystem;
class IGraphics;
class IPictorTimerProvider;
class IView;
class IViewDumpFormat;

class Pictor {
public:
  // The payload of a synthesized mouse message: which buttons to play on which view.
  struct SynthesizedMouseButtonMessage_ {
    std::weak_ptr<IView> view;
    // In the view's coordinates.
    Zenth::CoordPoint location;
    int button = 0;
    unsigned long long modifiers = 0;
    bool down = false;
    // Played after the down when both are set.
    bool up = false;
  };

  // What a message carries: nothing (a null payload), a copy of the caller's bytes (perhaps
  // none), or a synthesized mouse record that this object built.
  using Payload =
      std::variant<std::monostate, std::vector<unsigned char>, SynthesizedMouseButtonMessage_>;

  // One queued user message; it owns its payload.
  struct Message {
    Payload payload;
    unsigned long length = 0;
    // The caller's number; 0 is kept for synthesized mouse messages to top-level views.
    unsigned long long messageID = 0;
    std::weak_ptr<IView> target;
    // 0 for immediate messages, 1 for delayed ones.
    int remainingFires = 0;
    // The one-shot provider timer of a delayed message, 0 otherwise.
    unsigned long long timerID = 0;

    // What OnMessage receives: null for no payload, else the bytes or the record, valid while
    // the message lives.
    const void *PayloadBytes() const;
  };

  // One shared interval timer and its client views, by id, with their reference counts.
  struct Timer {
    float interval = 0;
    unsigned long long providerTimerID = 0;
    std::map<unsigned long long, std::pair<std::weak_ptr<IView>, int>>
        m_viewClientReferenceCountsByID;
  };

  // The process-wide instance, built on first use and never destroyed, so that views a host keeps
  // until the program ends, destroyed as it exits, still find it.
  static Pictor *GetDefaultInstance();
  // Has no effect: the default instance lives until the process ends.
  static void DestroyDefaultInstance();

  // A view-system object whose timers and delayed messages come from the provider (which it does
  // not own); the default instance takes IPictorTimerProvider::DefaultProvider().
  explicit Pictor(IPictorTimerProvider &timerProvider);
  virtual ~Pictor();
  Pictor(const Pictor &) = delete;
  Pictor &operator=(const Pictor &) = delete;

  EventSystem *GetEventSystem() const { return m_eventSystem.get(); }
  bool IsScrollingIntoViewEnabled() const { return m_scrollingIntoViewEnabled; }
  IGraphics *GetCurrentRenderingGraphics() const { return m_currentRenderingGraphics; }
  void SetCurrentRenderingGraphics(IGraphics *graphics) { m_currentRenderingGraphics = graphics; }
  // Owned by the object; no operation of the library takes it.
  Zenth::ReentrantMutex &GetLock() const { return *m_lock; }

  // Registry. Ids run 1, 2, 3, ... and are never reused.
  unsigned long long AddNewView(IView *view);
  void RemoveView(IView *view);
  bool ViewExists(unsigned long long id) const;
  IView *ViewIfExists(unsigned long long id) const;
  IView *ViewIfExistsAndIsNotInOrphanedHierarchy(unsigned long long id) const;
  bool ViewExistsAndIsNotInOrphanedHierarchy(unsigned long long id) const;

  // Queues a copy of the data for the view: at the next drain when the delay is 0 or less,
  // otherwise once, about delaySeconds later.
  void PostMessageToView(IView *view, void *data, unsigned long length,
                         unsigned long long messageID, double delaySeconds);
  void PostMessageToView(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                         unsigned long long messageID, double delaySeconds);
  // Delivers a copy of the data before returning; with onlyIfNotOrphaned false an orphaned view
  // still receives it. Message id 0 to a top-level view plays the synthesized clicks this object
  // sends.
  void SendMessageToView(IView *view, void *data, unsigned long length,
                         unsigned long long messageID, bool onlyIfNotOrphaned);
  void SendMessageToView(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                         unsigned long long messageID, bool onlyIfNotOrphaned);
  // Delivers the queued immediate messages, in at most ten passes.
  void DispatchImmediateMessages();
  void DispatchRawMessageToView(IView *view, const Message &message);
  void DispatchUserMessageToView(IView *view, const Message &message);
  // Plays the record's buttons through the event system: the down, then the up.
  void DoSynthesizedMouseMessage(const SynthesizedMouseButtonMessage_ *record);
  void SynthesizeMouseButtonDown(IView *view, const Zenth::CoordPoint &location, int button,
                                 unsigned long long modifiers);
  void SynthesizeMouseButtonUp(IView *view, const Zenth::CoordPoint &location, int button,
                               unsigned long long modifiers);
  void SynthesizeMouseButtonClick(IView *view, const Zenth::CoordPoint &location, int button,
                                  unsigned long long modifiers);

  // Makes the view a client of the shared timer of that interval; answers the timer id its
  // OnTimer will receive.
  unsigned long long AcquireTimer(IView *view, float intervalSeconds);
  void ReleaseTimer(IView *view, unsigned long long timerID);
  // The provider's callback for every timer this object installs.
  static void OnTimer(unsigned long long timerID, void *pictor);
  // True while any OnTimer call is running.
  static bool HandlingTimer();
  void ForceRemoveAllTimers();

  void AddViewVisibleNotification(IView *view);
  void SendViewVisibleNotification(IView *view);

  void DumpViews(const IViewDumpFormat &format);

  // Exported for clients; nothing in the library reads it.
  static float kHeartBeartInterval;

private:
  // A copy of the caller's bytes; null data gives no payload.
  static Payload CopyPayload(const void *data, unsigned long length);
  static Message MakeMessage(const std::weak_ptr<IView> &view, const void *data,
                             unsigned long length, unsigned long long messageID);
  void QueueMessage(Message message, double delaySeconds);
  // Delivers the message to its target when the target resolves.
  void DeliverOrDiscard(Message &message, bool onlyIfNotOrphaned);
  void SendSynthesizedMouseRecord(IView *view, const Zenth::CoordPoint &location, int button,
                                  unsigned long long modifiers, bool down, bool up);
  void HandleTimer(unsigned long long timerID);

  std::unique_ptr<EventSystem> m_eventSystem;
  bool m_scrollingIntoViewEnabled = true;
  unsigned long long m_lastViewID;
  IGraphics *m_currentRenderingGraphics = nullptr;
  // The registry's entries come from a pool that keeps them together instead of strewn among the
  // views they name, so that look-ups stay in cache.
  boost::unordered_map<unsigned long long, IView *, boost::hash<unsigned long long>,
                       std::equal_to<unsigned long long>,
                       boost::fast_pool_allocator<std::pair<const unsigned long long, IView *>>>
      m_views;
  std::unique_ptr<Zenth::ReentrantMutex> m_lock;
  std::map<unsigned long long, Message> m_delayedMessages;
  std::vector<Message> m_immediateMessages;
  std::map<float, std::unique_ptr<Timer>> m_timersByInterval;
  std::map<unsigned long long, Timer *> m_timersByID;
  IPictorTimerProvider *m_timerProvider;

  static int m_handlingTimer;

  // Lets tests break the bookkeeping that the assertions guard.
  friend class PictorTestAccess;
};
