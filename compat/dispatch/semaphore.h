// Stands in for dispatch semaphores.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

typedef struct dispatch_semaphore_s *dispatch_semaphore_t;

// A counting semaphore starting at value (null for a negative value), owned by the caller.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Raises the count and wakes one waiter; answers non-zero when a waiter was woken.
long dispatch_semaphore_signal(dispatch_semaphore_t semaphore);
// Waits until the count can be lowered or timeout passes; answers 0 when it was lowered,
// non-zero on time-out.
long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout);
