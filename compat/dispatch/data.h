// Stands in for dispatch data: an immutable, counted run of bytes that either holds its own copy
// or takes over (or borrows) a buffer whose destructor runs when the last reference goes.
#pragma once

#include <dispatch/object.h>
#include <dispatch/queue.h>

#include <cstddef>

typedef struct dispatch_data_s *dispatch_data_t;

// The marker of a buffer that was allocated by malloc: the data frees it when it goes.
void _dispatch_data_destructor_free();
// Copy the buffer at creation: the caller keeps it.
#define DISPATCH_DATA_DESTRUCTOR_DEFAULT (dispatch_block_t())
#define DISPATCH_DATA_DESTRUCTOR_FREE (dispatch_block_t(_dispatch_data_destructor_free))

// Data over size bytes at buffer. With DISPATCH_DATA_DESTRUCTOR_DEFAULT the bytes are copied;
// with DISPATCH_DATA_DESTRUCTOR_FREE the data takes the buffer over and frees it; any other
// destructor is submitted to queue (run at once when queue is null) when the data goes, the
// buffer staying the caller's until then. Null when a copy finds no memory.
dispatch_data_t dispatch_data_create(const void *buffer, size_t size, dispatch_queue_t queue,
                                     dispatch_block_t destructor);
size_t dispatch_data_get_size(dispatch_data_t data);
// Data of the same bytes in one contiguous run (a new reference the caller releases), and, when
// asked for, where the bytes are and how many.
dispatch_data_t dispatch_data_create_map(dispatch_data_t data, const void **buffer, size_t *size);
