// Stands in for Grand Central Dispatch: the umbrella header of the dispatch stand-in.
#pragma once

#include <dispatch/data.h>
#include <dispatch/object.h>
#include <dispatch/once.h>
#include <dispatch/queue.h>
#include <dispatch/semaphore.h>
#include <dispatch/source.h>
#include <dispatch/time.h>
