// The exports of the test bundle: a name the test program exports too, and a look-up of the
// bundle's own identifier from inside it.
#include <CoreFoundation/CoreFoundation.h>

extern "C" __attribute__((visibility("default"))) const char *cfTestWhoAmI() {
  return "bundle";
}

extern "C" __attribute__((visibility("default"))) CFBundleRef cfTestOwnBundle() {
  return CFBundleGetBundleWithIdentifier(CFSTR("com.example.cftest"));
}
