// Which system the bundle runs on, for the work that needs a newer one.
#pragma once

namespace vn7 {

// True when Gestalt reports a system older than major.minor.
bool systemIsOlderThan(int major, int minor);

} // namespace vn7
