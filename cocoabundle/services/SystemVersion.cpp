// The system version through Gestalt's major and minor selectors.
#include "cocoabundle/services/SystemVersion.h"

#include <CoreServices/OSServices.h>

namespace vn7 {

bool systemIsOlderThan(int major, int minor) {
  SInt32 systemMajor = 0, systemMinor = 0;
  if (Gestalt(gestaltSystemVersionMajor, &systemMajor) != 0 ||
      Gestalt(gestaltSystemVersionMinor, &systemMinor) != 0)
    return false;
  return systemMajor < major || (systemMajor == major && systemMinor < minor);
}

} // namespace vn7
