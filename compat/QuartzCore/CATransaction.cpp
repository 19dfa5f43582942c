// Transactions of the calling thread.
#include <QuartzCore/CATransaction.h>

#include <optional>
#include <vector>

namespace {

// Keeps a stack of open transactions for each thread, so begin and commit affect only the thread
// that calls them. The setting is optional because unset differs from false: disableActions passes
// over unset entries on its way outwards.
struct Transaction {
  std::optional<bool> disableActions;
};

thread_local std::vector<Transaction> openTransactions;

} // namespace

void CATransaction::begin() {
  openTransactions.emplace_back();
}

void CATransaction::commit() {
  if (!openTransactions.empty())
    openTransactions.pop_back();
}

bool CATransaction::disableActions() {
  for (auto transaction = openTransactions.rbegin(); transaction != openTransactions.rend();
       ++transaction) {
    // With true set outside and nothing inside, the answer is true.
    if (transaction->disableActions)
      return *transaction->disableActions;
  }
  return false;
}

void CATransaction::setDisableActions(bool flag) {
  if (openTransactions.empty())
    openTransactions.emplace_back();
  openTransactions.back().disableActions = flag;
}

int CATransaction::nestingLevel() {
  return static_cast<int>(openTransactions.size());
}
