// Stands in for dispatch queues: serial queues whose blocks run one at a time, in order, on a
// thread of their own while they have work.
#pragma once

#include <dispatch/object.h>

typedef struct dispatch_queue_s *dispatch_queue_t;
typedef struct dispatch_queue_attr_s *dispatch_queue_attr_t;

// Queues are serial; the attribute is accepted for the platform's signature.
#define DISPATCH_QUEUE_SERIAL static_cast<dispatch_queue_attr_t>(nullptr)

// A new serial queue, owned by the caller (dispatch_release). The label may be null.
dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t attributes);
const char *dispatch_queue_get_label(dispatch_queue_t queue);

// Runs block on queue after the blocks submitted before it; the queue stays alive until it has
// run.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// Runs block on queue and waits for it. Calling it from a block of the same queue deadlocks, as
// on the platform.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
