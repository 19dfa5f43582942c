// Stands in for dispatch_once: one-time initialisation that racing threads wait for.
#pragma once

#include <dispatch/object.h>

// A predicate starts at zero (a static or global); dispatch_once sets it when the block is done.
typedef long dispatch_once_t;

// Runs block the first time the predicate is seen; every other caller returns once it has run.
void dispatch_once(dispatch_once_t *predicate, dispatch_block_t block);
