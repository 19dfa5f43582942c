// Shared interval timers over a provider the test fires by hand: one provider timer per interval,
// client counts, the order clients fire in, and the assertions that guard the bookkeeping.
#include "ViewTestSupport.h"

#include "views/core/IPictorTimerProvider.h"
#include "views/core/Pictor.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

// Tests how a Pictor shares interval timers among views and keeps its records in step with the
// timer provider. AcquireTimer installs a provider timer for a new interval, Fire plays a tick
// back into Pictor, and the last ReleaseTimer or the Pictor's destruction uninstalls it. The
// fixture has a Pictor of its own over a hand-fired provider, so the provider's installed map
// shows at any moment which timers exist. PictorTestAccess opens the private maps and the handling
// counter so that the death tests can break them on purpose.
class PictorTestAccess {
public:
  // This map owns the timers, while the id map below holds plain pointers to the same objects, so
  // a timer has to leave both together.
  static std::map<float, std::unique_ptr<Pictor::Timer>> &ByInterval(Pictor &pictor) {
    return pictor.m_timersByInterval;
  }
  static std::map<unsigned long long, Pictor::Timer *> &ByID(Pictor &pictor) {
    return pictor.m_timersByID;
  }
  static int &HandlingDepth() { return Pictor::m_handlingTimer; }
};

namespace {

class ManualTimerProvider : public IPictorTimerProvider {
public:
  unsigned long long InstallTimer(float seconds, Callback callback, void *data) override {
    // Ids start at 101 and are not reused, so a timer installed again for the same interval can be
    // told from the old one.
    installed[++lastID] = {seconds, callback, data};
    return lastID;
  }
  void DeInstallTimer(unsigned long long timerID) override {
    // The entry goes before the hook runs, so a hook that calls back into Pictor already sees this
    // timer as uninstalled.
    installed.erase(timerID);
    if (onDeInstall)
      onDeInstall();
  }
  void Fire(unsigned long long timerID) {
    // A copy is taken because the callback may uninstall this very timer, which would erase the
    // entry while it is in use.
    Installed timer = installed.at(timerID);
    timer.callback(timerID, timer.data);
  }

  struct Installed {
    float seconds;
    Callback callback;
    void *data;
  };
  std::map<unsigned long long, Installed> installed;
  unsigned long long lastID = 100;
  std::function<void()> onDeInstall;
};

class PictorTimerBookkeepingTest : public testing::Test {
protected:
  void SetUp() override {
    top->AddChild(first);
    top->AddChild(second);
  }

  ManualTimerProvider provider;
  // Declared after the provider and so destroyed before it, because a dying Pictor still
  // uninstalls its timers there.
  Pictor pictor{provider};
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> first = ProbeView::Make();
  std::shared_ptr<ProbeView> second = ProbeView::Make();
};

TEST_F(PictorTimerBookkeepingTest, ViewsAskingForOneIntervalShareOneProviderTimer) {
  // Holds are counted per view: after these calls first holds the 0.25 timer twice and second
  // holds it once. Two releases later a single hold by first is left, so the timer still ticks but
  // second no longer hears of it.
  unsigned long long id = pictor.AcquireTimer(first.get(), 0.25f);
  EXPECT_EQ(pictor.AcquireTimer(second.get(), 0.25f), id);
  EXPECT_EQ(pictor.AcquireTimer(first.get(), 0.25f), id);
  unsigned long long other = pictor.AcquireTimer(second.get(), 0.5f);
  EXPECT_NE(other, id);
  ASSERT_EQ(provider.installed.size(), 2u);
  EXPECT_EQ(provider.installed.at(id).seconds, 0.25f);

  pictor.ReleaseTimer(second.get(), id);
  pictor.ReleaseTimer(first.get(), id);
  EXPECT_TRUE(provider.installed.count(id)); // first acquired it twice
  provider.Fire(id);
  EXPECT_EQ(first->timerFirings, std::vector<unsigned long long>{id});
  EXPECT_TRUE(second->timerFirings.empty());
  pictor.ReleaseTimer(first.get(), id);
  EXPECT_FALSE(provider.installed.count(id));

  // The interval starts afresh, with a new id.
  EXPECT_NE(pictor.AcquireTimer(first.get(), 0.25f), id);
}

TEST_F(PictorTimerBookkeepingTest, ClientsFireInIdOrderAfterTheDrainAndDeadOnesKeepTheTimer) {
  // Made after the fixture's two views, so it has the highest id. The views acquire in the reverse
  // order (late, second, first), which would show up if clients fired in order of acquisition.
  auto late = ProbeView::Make();
  top->AddChild(late);
  std::vector<IView *> order;
  bool handling = false;
  for (auto view : {late, second, first})
    view->onTimer = [&](ProbeView &self, unsigned long long) {
      order.push_back(&self);
      handling = Pictor::HandlingTimer();
    };
  unsigned long long id = 0;
  for (auto view : {late, second, first})
    id = pictor.AcquireTimer(view.get(), 1.0f);
  // The handler set below records this message as nullptr. Finding nullptr at the front of the
  // order shows that a tick drains the immediate queue before it calls its clients.
  pictor.PostMessageToView(first.get(), nullptr, 0, 9, 0.0);
  first->onMessage = [&](ProbeView &) { order.push_back(nullptr); };

  EXPECT_FALSE(Pictor::HandlingTimer());
  provider.Fire(id);
  EXPECT_EQ(order, (std::vector<IView *>{nullptr, first.get(), second.get(), late.get()}));
  EXPECT_TRUE(handling);
  EXPECT_FALSE(Pictor::HandlingTimer());

  // A client that died or left the window is skipped and still holds the timer.
  top->RemoveAllChildren();
  top->AddChild(first);
  top->AddChild(late);
  second.reset();
  order.clear();
  provider.Fire(id);
  EXPECT_EQ(order, (std::vector<IView *>{first.get(), late.get()}));
  // Both living clients give up their only hold, leaving the one counted under the dead view's id.
  pictor.ReleaseTimer(first.get(), id);
  pictor.ReleaseTimer(late.get(), id);
  EXPECT_TRUE(provider.installed.count(id));
}

TEST_F(PictorTimerBookkeepingTest, ClientsMayReleaseAndAcquireWhileFiring) {
  unsigned long long id = pictor.AcquireTimer(first.get(), 0.1f);
  pictor.AcquireTimer(second.get(), 0.1f);
  // The first client drops both holds, which uninstalls the 0.1 timer in the middle of its own
  // firing, and then starts another interval. The walk over the clients has to survive the timer
  // going away.
  first->onTimer = [&](ProbeView &, unsigned long long timerID) {
    pictor.ReleaseTimer(first.get(), timerID);
    pictor.ReleaseTimer(second.get(), timerID);
    pictor.AcquireTimer(first.get(), 0.2f);
  };
  provider.Fire(id);
  EXPECT_EQ(first->timerFirings.size(), 1u);
  EXPECT_EQ(second->timerFirings.size(), 1u); // collected before the release
  EXPECT_FALSE(provider.installed.count(id));
  // Just the 0.2 timer is left, and it goes although first never released it.
  pictor.ForceRemoveAllTimers();
  EXPECT_TRUE(provider.installed.empty());
}

TEST_F(PictorTimerBookkeepingTest, DelayedMessagesArriveOnceOnTheirOwnTimer) {
  char bytes[] = "later";
  pictor.PostMessageToView(first.get(), bytes, 5, 3, 0.5);
  pictor.PostMessageToView(second.get(), bytes, 5, 4, 0.5);
  // Equal delays do not share a timer as equal intervals do: each delayed message gets its own.
  ASSERT_EQ(provider.installed.size(), 2u);
  // The map is sorted by id and ids rise, so its first entry belongs to the first post.
  unsigned long long firstTimer = provider.installed.begin()->first;
  EXPECT_EQ(provider.installed.begin()->second.seconds, 0.5f);
  EXPECT_TRUE(first->messages.empty());
  provider.Fire(firstTimer);
  ASSERT_EQ(first->messages.size(), 1u);
  EXPECT_EQ(first->messages[0].bytes, "later");
  EXPECT_EQ(provider.installed.size(), 1u);
  // The second target died first: its payload is freed when its timer fires.
  top->RemoveAllChildren();
  second.reset();
  provider.Fire(provider.installed.begin()->first);
  EXPECT_TRUE(provider.installed.empty());
}

TEST_F(PictorTimerBookkeepingTest, TimersAndPendingMessagesDieWithTheirObject) {
  {
    // The fixture's own Pictor holds no timers here, so the two installed entries are this
    // object's 0.3 interval and 2.0 delay. The message with delay 0.0 needs no timer and goes
    // undelivered with the object.
    Pictor shortLived{provider};
    shortLived.AcquireTimer(first.get(), 0.3f);
    char bytes[] = "never";
    shortLived.PostMessageToView(first.get(), bytes, 5, 1, 2.0);
    shortLived.PostMessageToView(first.get(), bytes, 5, 2, 0.0);
    EXPECT_EQ(provider.installed.size(), 2u);
  }
  EXPECT_TRUE(provider.installed.empty());
  EXPECT_TRUE(first->messages.empty());
}

using PictorTimerAssertionDeathTest = PictorTimerBookkeepingTest;

// Each death statement runs in a child process, so the damage done inside one does not reach the
// next. Just the timer acquired between them, in the parent, is seen by those that follow.
TEST_F(PictorTimerAssertionDeathTest, BrokenBookkeepingStopsTheProgramNamingItsCondition) {
  EXPECT_DEATH(pictor.AcquireTimer(first.get(), 0.0f),
               "assertion failed in AcquireTimer \\(Pictor\\): interval > 0.0f");
  EXPECT_DEATH(pictor.ReleaseTimer(first.get(), 12345),
               "ReleaseTimer \\(Pictor\\): existingTimerByID != m_timersByID.end\\(\\)");
  unsigned long long id = pictor.AcquireTimer(first.get(), 0.25f);
  EXPECT_DEATH(pictor.ReleaseTimer(second.get(), id),
               "viewReferenceCountFound != "
               "pTimerUsed->m_viewClientReferenceCountsByID.end\\(\\)");
  // The entry for first stays but its count becomes zero, so the look-up succeeds and the check on
  // the count is what stops the program.
  EXPECT_DEATH(
      {
        PictorTestAccess::ByID(pictor)
            .at(id)
            ->m_viewClientReferenceCountsByID.at(first->ID())
            .second = 0;
        pictor.ReleaseTimer(first.get(), id);
      },
      "viewReferenceCountFound->second.second > 0");
  EXPECT_DEATH(
      {
        PictorTestAccess::ByInterval(pictor).begin()->second.release();
        PictorTestAccess::ByInterval(pictor).clear();
        pictor.ReleaseTimer(first.get(), id);
      },
      "existingTimerByInterval != m_timersByInterval.end\\(\\)");
  EXPECT_DEATH(
      {
        PictorTestAccess::HandlingDepth() = -1;
        provider.Fire(id);
      },
      "assertion failed in OnTimer \\(Pictor\\): m_handlingTimer >= 0");
  EXPECT_DEATH(
      {
        PictorTestAccess::ByID(pictor).clear();
        pictor.ForceRemoveAllTimers();
      },
      "ForceRemoveAllTimers \\(Pictor\\): timerFoundByID != m_timersByID.end\\(\\)");
  // A provider that calls back into the object while a timer goes removes the next interval
  // under the loop's feet.
  EXPECT_DEATH(
      {
        unsigned long long other = pictor.AcquireTimer(second.get(), 0.5f);
        bool released = false;
        provider.onDeInstall = [&] {
          // Releasing the other timer uninstalls it and enters this hook again. The exchange lets
          // the release happen once, as a second one would trip an assertion in ReleaseTimer
          // instead.
          if (!std::exchange(released, true))
            pictor.ReleaseTimer(second.get(), other);
        };
        pictor.ForceRemoveAllTimers();
      },
      "ForceRemoveAllTimers \\(Pictor\\): timerFoundByInterval != m_timersByInterval.end\\(\\)");
}

} // namespace
