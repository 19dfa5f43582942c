// User messages: the immediate queue and its drain, sending at once, payload copies, and
// synthesized mouse messages. The address checker holds every payload to being freed once.
#include "ViewTestSupport.h"

#include "views/core/Pictor.h"

#include <gtest/gtest.h>

namespace {

// Drives the shared default Pictor by posting or sending messages to probe views under a top-level
// view, then inspects what each probe recorded. Posted messages are checked after
// DispatchImmediateMessages has run, while sent ones are checked straight after the call, with no
// drain between. Since the instance outlives each test, SetUp and TearDown both drain it so that
// one test's leftovers do not reach the next one's views.
class PictorMessagesTest : public testing::Test {
protected:
  void SetUp() override {
    pictor->DispatchImmediateMessages();
    top->AddChild(view);
  }
  void TearDown() override { pictor->DispatchImmediateMessages(); }

  Pictor *pictor = Pictor::GetDefaultInstance();
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> view = ProbeView::Make();
};

TEST_F(PictorMessagesTest, PostedMessagesWaitForTheDrainWhateverTheDelayBelowOne) {
  char first[] = "first", second[] = "second";
  pictor->PostMessageToView(view.get(), first, 5, 7, 0.0);
  // A delay of -3.0 lands in the same queue as 0.0, and both posting calls feed that queue, so the
  // messages come out in the order they were posted.
  view->PostMessageTo(second, 6, 8, -3.0);
  first[0] = 'X'; // the message carries a copy
  EXPECT_TRUE(view->messages.empty());

  pictor->DispatchImmediateMessages();
  ASSERT_EQ(view->messages.size(), 2u);
  EXPECT_EQ(view->messages[0].id, 7u);
  EXPECT_EQ(view->messages[0].bytes, "first");
  EXPECT_EQ(view->messages[1].id, 8u);
  EXPECT_EQ(view->messages[1].bytes, "second");
}

TEST_F(PictorMessagesTest, ADrainDeliversTenPassesOfAViewThatKeepsPostingToItself) {
  // Every delivery posts one more message, so a drain that ran until the queue was empty would
  // never return. It stops after ten deliveries and leaves the eleventh message queued, which the
  // second drain starts from to reach 20.
  view->onMessage = [](ProbeView &self) { self.PostMessageTo(nullptr, 0, 1, 0.0); };
  view->PostMessageTo(nullptr, 0, 1, 0.0);
  pictor->DispatchImmediateMessages();
  EXPECT_EQ(view->messages.size(), 10u);
  pictor->DispatchImmediateMessages();
  EXPECT_EQ(view->messages.size(), 20u);
  // The handler has to go before TearDown drains, or the message still queued would set off
  // another ten rounds.
  view->onMessage = nullptr;
}

TEST_F(PictorMessagesTest, OnlyANullPayloadArrivesNullAndEachKeepsItsLength) {
  char bytes[] = "unused";
  struct Case {
    void *data;
    unsigned long length;
    bool arrivesNull;
  };
  // A null pointer with length 12 arrives null and still reports 12; a real pointer with length 0
  // arrives non-null. Neither fact can be inferred from the other, whether the message was posted
  // (id 3) or sent (id 4).
  for (const Case &sent : {Case{nullptr, 12, true}, Case{bytes, 0, false}}) {
    view->messages.clear();
    pictor->PostMessageToView(view.get(), sent.data, sent.length, 3, 0.0);
    pictor->DispatchImmediateMessages();
    pictor->SendMessageToView(view.get(), sent.data, sent.length, 4, true);
    ASSERT_EQ(view->messages.size(), 2u);
    for (const ProbeView::ReceivedMessage &received : view->messages) {
      EXPECT_EQ(received.payloadWasNull, sent.arrivesNull) << received.id;
      EXPECT_EQ(received.length, sent.length) << received.id;
    }
  }
}

TEST_F(PictorMessagesTest, MessagesToViewsThatDiedOrLeftTheWindowAreDiscarded) {
  char bytes[] = "payload";
  auto doomed = ProbeView::Make();
  top->AddChild(doomed);
  pictor->PostMessageToView(doomed.get(), bytes, sizeof bytes, 1, 0.0);
  doomed->RemoveFromParent();
  // The queued message outlives its target, so the drain must not follow the raw pointer given
  // when posting.
  doomed.reset();
  auto leaving = ProbeView::Make();
  top->AddChild(leaving);
  pictor->PostMessageToView(leaving.get(), bytes, sizeof bytes, 2, 0.0);
  // This view stays alive but has no window, and being alive is not enough for delivery.
  leaving->RemoveFromParent();

  pictor->DispatchImmediateMessages();
  EXPECT_TRUE(leaving->messages.empty());
}

TEST_F(PictorMessagesTest, SendingReachesAnOrphanedViewOnlyWhenAskedTo) {
  auto orphan = ProbeView::Make();
  char bytes[] = "now";
  pictor->SendMessageToView(orphan.get(), bytes, 3, 4, true);
  EXPECT_TRUE(orphan->messages.empty());
  pictor->SendMessageToView(orphan->GetWeakSelf(), bytes, 3, 5, false);
  ASSERT_EQ(orphan->messages.size(), 1u);
  EXPECT_EQ(orphan->messages[0].id, 5u);

  IView::SendMessage(view.get(), bytes, 3, 6, true, pictor);
  ASSERT_EQ(view->messages.size(), 1u);
  EXPECT_EQ(view->messages[0].bytes, "now");
}

TEST_F(PictorMessagesTest, MessageIdZeroToAViewThatIsNotTopLevelIsAnOrdinaryMessage) {
  char bytes[] = "zero";
  // Synthesized mouse messages also travel under id 0, and a top-level view plays those as events.
  // A child gets the four bytes as they are.
  pictor->SendMessageToView(view.get(), bytes, 4, 0, true);
  ASSERT_EQ(view->messages.size(), 1u);
  EXPECT_EQ(view->messages[0].id, 0u);
  EXPECT_EQ(view->messages[0].bytes, "zero");
}

TEST_F(PictorMessagesTest, ViewsMayDieInsideTheirOwnDelivery) {
  std::weak_ptr<ProbeView> watched = view;
  // Removing the children drops the parent's reference, and the reset below has already dropped
  // the fixture's. Delivery itself must keep the view alive until its handler returns, and then
  // let it go.
  view->onMessage = [this](ProbeView &) { top->RemoveAllChildren(); };
  view->PostMessageTo(nullptr, 0, 1, 0.0);
  view.reset();
  pictor->DispatchImmediateMessages();
  EXPECT_TRUE(watched.expired());
}

TEST_F(PictorMessagesTest, SynthesizedRecordsAreReleasedOnceHoweverTheirMessageEnds) {
  // Played on the top-level view, delivered as bytes to a child, discarded for an orphan: the
  // record's weak reference is released exactly once each time, or the address checker reports
  // the control block.
  top->SynthesizeMouseButtonClick(top.get(), {5, 5}, 0, 0);
  pictor->SynthesizeMouseButtonDown(view.get(), {1, 1}, 1, 0);
  EXPECT_EQ(view->messages.size(), 1u);
  EXPECT_EQ(view->messages[0].id, 0u);
  EXPECT_EQ(view->messages[0].length, sizeof(Pictor::SynthesizedMouseButtonMessage_));
  auto orphan = ProbeView::Make();
  pictor->SynthesizeMouseButtonUp(orphan.get(), {1, 1}, 0, 0);
  EXPECT_TRUE(orphan->messages.empty());

  std::weak_ptr<IView> probe = view;
  top->RemoveAllChildren();
  view.reset();
  EXPECT_TRUE(probe.expired());
}

} // namespace
