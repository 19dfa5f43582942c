// The tick clock and delays of the system.
#include "fileplugin/core/Ticks.h"

#include <CoreServices/OSServices.h>

namespace varnel {

uint32_t tickCount() {
  return TickCount();
}

void delayTicks(uint32_t ticks) {
  Delay(ticks, nullptr);
}

} // namespace varnel
