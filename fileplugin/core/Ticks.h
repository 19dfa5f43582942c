// The tick clock (sixtieths of a second since system start) and a delay counted in ticks.
#pragma once

#include <cstdint>

namespace varnel {

inline constexpr uint32_t kTicksPerSecond = 60;

// Ticks since the system started; wraps around after about 2.27 years.
uint32_t tickCount();
// Waits that many ticks.
void delayTicks(uint32_t ticks);

} // namespace varnel
