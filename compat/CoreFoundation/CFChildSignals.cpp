// Every signal at its default and none blocked in a spawned child.
#include <CoreFoundation/CFChildSignals.h>

#include <csignal>

// Stores a full default-signal set and an empty mask in the attributes, then adds the two flags to
// those already there, because posix_spawn ignores both sets while their flags are off.
int CFSpawnAttributesSetDefaultSignals(posix_spawnattr_t *attributes) {
  sigset_t every;
  sigfillset(&every);
  sigset_t none;
  sigemptyset(&none);
  short flags = 0;
  if (int error = posix_spawnattr_getflags(attributes, &flags))
    return error;
  if (int error = posix_spawnattr_setsigdefault(attributes, &every))
    return error;
  if (int error = posix_spawnattr_setsigmask(attributes, &none))
    return error;
  return posix_spawnattr_setflags(
      attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}
