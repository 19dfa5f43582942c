// Stands in for dispatch queues: serial queues whose blocks run one at a time, in order, on a
// thread of their own while they have work, and the main queue, served by the main thread's run
// loop.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

typedef struct dispatch_queue_s *dispatch_queue_t;
typedef struct dispatch_queue_attr_s *dispatch_queue_attr_t;
typedef void (*dispatch_function_t)(void *context);

// Queues are serial; the attribute is accepted for the platform's signature.
#define DISPATCH_QUEUE_SERIAL static_cast<dispatch_queue_attr_t>(nullptr)

// A new serial queue, owned by the caller (dispatch_release). The label may be null.
dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t attributes);
const char *dispatch_queue_get_label(dispatch_queue_t queue);

// The queue of the main thread: its blocks run on the main thread, in order, while the main run
// loop runs in the common modes. The main thread counts as running it at all times.
dispatch_queue_t dispatch_get_main_queue();

// Runs block on queue after the blocks submitted before it; the queue stays alive until it has
// run.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// Runs block on the calling thread as a turn of queue, after the blocks submitted before it, and
// returns when it has run (on the main queue from another thread, the main thread runs it).
// Waiting for a queue that is running the calling thread could never end: the program stops
// with a message that names the queue, as on the platform.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
// Submits block to queue once the host clock reaches when (DISPATCH_TIME_NOW: at once).
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);

// Queue-specific values: context is kept under key on queue (null removes it), and destructor,
// when given, is called with the context it replaces or the queue leaves behind.
void dispatch_queue_set_specific(dispatch_queue_t queue, const void *key, void *context,
                                 dispatch_function_t destructor);
void *dispatch_queue_get_specific(dispatch_queue_t queue, const void *key);
// The value under key of the queue running the caller, or null outside any queue.
void *dispatch_get_specific(const void *key);
