// The Support framework's task latency (how long work may run before yielding to events) and a
// setter that restores a value when its scope ends.
#pragma once

#include <chrono>

namespace Zenth {

class Task {
public:
  // Milliseconds that a long task may run before it checks for user events.
  using Latency = int;

  static Latency sLatency;

  // Starts a new latency period: the time-out falls sLatency milliseconds from now.
  static void UpdateTimeout();
  static bool HasTimedOut();

private:
  static std::chrono::steady_clock::time_point sTimeout;
};

// Sets a variable for the life of the setter and puts the previous value back, also when the scope
// is left by an exception.
template <typename Value> class ScopedSetter {
public:
  ScopedSetter(Value &variable, Value value) : variable_(variable), previous_(variable) {
    variable_ = value;
  }
  ~ScopedSetter() { variable_ = previous_; }
  ScopedSetter(const ScopedSetter &) = delete;
  ScopedSetter &operator=(const ScopedSetter &) = delete;

private:
  Value &variable_;
  Value previous_;
};

} // namespace Zenth
