// Part of the Core Services stand-in: the Memory Manager's pointer blocks over malloc.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef char *Ptr;
typedef long Size;

// A block of byteCount bytes, or null with MemError() memFullErr; a negative count is paramErr.
Ptr NewPtr(Size byteCount);
// The same, zeroed.
Ptr NewPtrClear(Size byteCount);
// Frees a block of NewPtr; null is allowed.
void DisposePtr(Ptr block);
// The result of the calling thread's last Memory Manager call.
OSErr MemError();
