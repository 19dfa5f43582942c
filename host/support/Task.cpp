// The task latency and its time-out.
#include "host/support/Task.h"

namespace Zenth {

Task::Latency Task::sLatency = 100;
std::chrono::steady_clock::time_point Task::sTimeout = std::chrono::steady_clock::now();

void Task::UpdateTimeout() {
  sTimeout = std::chrono::steady_clock::now() + std::chrono::milliseconds(sLatency);
}

bool Task::HasTimedOut() {
  return std::chrono::steady_clock::now() >= sTimeout;
}

} // namespace Zenth
