// Stands in for dispatch's object calls: every dispatch object is counted like a Core Foundation
// object, so dispatch_retain/dispatch_release and CFRetain/CFRelease are interchangeable.
#pragma once

#include <functional>

// Blocks become std::function.
typedef std::function<void()> dispatch_block_t;

// Any dispatch object (queue, semaphore).
typedef void *dispatch_object_t;

// Null-tolerant retain and release of a dispatch object.
void dispatch_retain(dispatch_object_t object);
void dispatch_release(dispatch_object_t object);
