// Stands in for Core Foundation's CFSocket: a BSD socket whose connect and data events a run loop
// delivers through one call-back.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>

typedef int CFSocketNativeHandle;

typedef CFIndex CFSocketError;
enum : CFSocketError {
  kCFSocketSuccess = 0,
  kCFSocketError = -1,
  kCFSocketTimeout = -2,
};

typedef CFOptionFlags CFSocketCallBackType;
enum : CFSocketCallBackType {
  kCFSocketNoCallBack = 0,
  kCFSocketReadCallBack = 1,
  kCFSocketAcceptCallBack = 2,
  kCFSocketDataCallBack = 3,
  kCFSocketConnectCallBack = 4,
  kCFSocketWriteCallBack = 8,
};

// Socket flags: whether invalidation closes the descriptor (on by default).
enum : CFOptionFlags {
  kCFSocketCloseOnInvalidate = 128,
};

// address: the peer's socket address as data (may be null). data: for a data event the bytes
// read as a CFDataRef (empty when the peer closed); for a connect event null on success, else a
// pointer to the SInt32 macOS errno value of the failure.
typedef void (*CFSocketCallBack)(CFSocketRef socket, CFSocketCallBackType type, CFDataRef address,
                                 const void *data, void *info);

struct CFSocketContext {
  CFIndex version;
  void *info;
  const void *(*retain)(const void *info);
  void (*release)(const void *info);
  CFStringRef (*copyDescription)(const void *info);
};

CFTypeID CFSocketGetTypeID();
// A new socket of the family, type and protocol (PF_INET, SOCK_STREAM, IPPROTO_TCP); callBackTypes
// is kCFSocketDataCallBack or kCFSocketReadCallBack, optionally or-ed with
// kCFSocketConnectCallBack. Null when the socket cannot be made.
CFSocketRef CFSocketCreate(CFAllocatorRef allocator, SInt32 protocolFamily, SInt32 socketType,
                           SInt32 protocol, CFOptionFlags callBackTypes, CFSocketCallBack callout,
                           const CFSocketContext *context);
// Wraps a descriptor opened elsewhere; the socket closes it when it is invalidated unless
// kCFSocketCloseOnInvalidate is cleared.
CFSocketRef CFSocketCreateWithNative(CFAllocatorRef allocator, CFSocketNativeHandle descriptor,
                                     CFOptionFlags callBackTypes, CFSocketCallBack callout,
                                     const CFSocketContext *context);
// Connects to a socket address held as data. A negative time-out connects in the background:
// the result is kCFSocketSuccess and the connect call-back reports the outcome once the socket's
// run-loop source runs; a refused or failed background connect is then followed by a data event
// of length 0. Otherwise waits up to the time-out (0: no limit) and answers the outcome.
CFSocketError CFSocketConnectToAddress(CFSocketRef socket, CFDataRef address,
                                       CFTimeInterval timeout);
// Sends every byte (to the address when one is given), waiting up to the time-out (0 or less: no
// limit) for room: kCFSocketSuccess, kCFSocketError with errno set (a peer that has gone gives
// EPIPE, never a signal), or kCFSocketTimeout. A short send is never success.
CFSocketError CFSocketSendData(CFSocketRef socket, CFDataRef address, CFDataRef data,
                               CFTimeInterval timeout);
// The one source of this socket (made on first call, retained again afterwards); it can be added
// to any number of modes.
CFRunLoopSourceRef CFSocketCreateRunLoopSource(CFAllocatorRef allocator, CFSocketRef socket,
                                               CFIndex order);
// Stops every event, removes the source from its loops and closes the descriptor.
void CFSocketInvalidate(CFSocketRef socket);
Boolean CFSocketIsValid(CFSocketRef socket);
CFOptionFlags CFSocketGetSocketFlags(CFSocketRef socket);
void CFSocketSetSocketFlags(CFSocketRef socket, CFOptionFlags flags);
CFSocketNativeHandle CFSocketGetNative(CFSocketRef socket);
