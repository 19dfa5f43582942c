// The one table of platform entries.
#include "views/core/PlatformServices.h"

PlatformServices &platformServices() {
  static PlatformServices services;
  return services;
}
