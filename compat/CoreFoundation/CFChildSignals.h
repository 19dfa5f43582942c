// Part of the Core Foundation stand-in, a Linux extension: the signals of the programs a process
// starts, at their defaults as a shell starts its commands.
#pragma once

#include <spawn.h>

// Adds to the attributes of a posix_spawn every signal set to its default and none blocked in
// the child: a disposition of SIG_IGN survives exec, and the host ignores SIGXFSZ (and may ignore
// others), which would let a program write past the file-size limit without the signal that
// ends it in a shell. The attributes' other flags are kept. Returns 0 or an errno.
int CFSpawnAttributesSetDefaultSignals(posix_spawnattr_t *attributes);
