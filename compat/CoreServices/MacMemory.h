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

// Relocatable blocks: a handle points to the master pointer of a block; the stand-in never moves
// a block, so locking only records the state.
typedef Ptr *Handle;

// A handle to a block of byteCount bytes (zeroed), or null with MemError() memFullErr; a negative
// count is paramErr.
Handle NewHandle(Size byteCount);
// Frees the handle and its block; null is allowed.
void DisposeHandle(Handle handle);
// 0 for null.
Size GetHandleSize(Handle handle);
// Resizes the block, keeping its first bytes (new bytes are zeroed); MemError() tells whether it
// worked.
void SetHandleSize(Handle handle, Size newSize);
void HLock(Handle handle);
void HUnlock(Handle handle);
// The handle's state flags: 0x80 while it is locked.
SInt8 HGetState(Handle handle);
