// Runs the main run loop on the main thread while a second thread plays the host, so that every
// wait between the two threads happens for real.
#pragma once

#include <functional>

namespace tbx_test {

// Runs host on a second thread while the calling thread, the process's main thread, serves the
// main run loop in its default mode. Returns when host has returned and the loop has performed
// the work host queued for it before returning; what host throws is thrown again here.
void RunMainLoopWhileHostRuns(const std::function<void()> &host);

} // namespace tbx_test
