// Stands in for dispatch sources: timer sources, whose event handler is submitted to their queue
// each time the host clock passes one of their deadlines.
#pragma once

#include <dispatch/object.h>
#include <dispatch/queue.h>
#include <dispatch/time.h>

#include <cstdint>

typedef struct dispatch_source_s *dispatch_source_t;
typedef const struct dispatch_source_type_s *dispatch_source_type_t;

extern const struct dispatch_source_type_s _dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&_dispatch_source_type_timer)

// A new source of the type, owned by the caller (dispatch_release), whose handler runs on queue.
// It starts suspended: nothing fires before dispatch_resume. Only timer sources exist here; the
// handle and mask are not used.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle,
                                         unsigned long mask, dispatch_queue_t queue);
// First deadline start (DISPATCH_TIME_NOW: at once), then every interval nanoseconds
// (DISPATCH_TIME_FOREVER: only once). The source may fire up to leeway after a deadline; this
// stand-in fires at the deadline. Deadlines missed while the host clock jumped ahead fire once.
void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval,
                               uint64_t leeway);
// The block each firing submits to the queue; a firing while the previous one has not run yet
// is merged into it.
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler);
// Stops the source for good: no handler starts after this returns, on any thread.
void dispatch_source_cancel(dispatch_source_t source);
// Non-zero once the source is cancelled.
long dispatch_source_testcancel(dispatch_source_t source);
// Lets a suspended source fire; each dispatch_resume undoes one suspension.
void dispatch_resume(dispatch_object_t object);

// Test support: the timer the source was last given.
void TBXDispatchSourceGetTimer(dispatch_source_t source, dispatch_time_t *start, uint64_t *interval,
                               uint64_t *leeway);
