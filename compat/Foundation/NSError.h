// Stands in for Foundation's NSError on Core Foundation errors (the two are one type).
#pragma once

#include <CoreFoundation/CFError.h>
#include <Foundation/NSObject.h>

#include <string>

extern const CFStringRef NSCocoaErrorDomain;
extern const CFStringRef NSPOSIXErrorDomain;
extern const CFStringRef NSOSStatusErrorDomain;
extern const CFStringRef NSLocalizedDescriptionKey;
extern const CFStringRef NSUnderlyingErrorKey;
extern const CFStringRef NSFilePathErrorKey;

// Foundation's file error codes (NSCocoaErrorDomain).
enum : NSInteger {
  NSFileNoSuchFileError = 4,
  NSFileLockingError = 255,
  NSFileReadUnknownError = 256,
  NSFileReadNoPermissionError = 257,
  NSFileReadInvalidFileNameError = 258,
  NSFileReadCorruptFileError = 259,
  NSFileReadNoSuchFileError = 260,
  NSFileReadTooLargeError = 263,
  NSFileWriteUnknownError = 512,
  NSFileWriteNoPermissionError = 513,
  NSFileWriteInvalidFileNameError = 514,
  NSFileWriteFileExistsError = 516,
  NSFileWriteOutOfSpaceError = 640,
  NSFileWriteVolumeReadOnlyError = 642,
  NSFeatureUnsupportedError = 3328,
};

// NSError * is CFErrorRef; its selectors are the static methods of this class.
class NSError {
public:
  NSError() = delete;

  static NSRef<CFErrorRef> errorWithDomain(CFStringRef domain, NSInteger code,
                                           CFDictionaryRef userInfo);
  static NSInteger code(CFErrorRef self);
  static CFStringRef domain(CFErrorRef self);
  static NSRef<CFStringRef> localizedDescription(CFErrorRef self);
  // The Cocoa file error for a failed system call on a path, with the POSIX error (macOS
  // number) underneath and a description naming the item, as Foundation words it. operation is
  // one of "copied", "moved", "removed", "opened", "saved", "created".
  static NSRef<CFErrorRef> fileErrorWithErrno(int linuxErrno, CFStringRef path,
                                              const char *operation, bool writing);
};
