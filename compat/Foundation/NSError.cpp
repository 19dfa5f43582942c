// NSError over CFError, and the file errors Foundation reports for failed system calls.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFErrno.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>

#include <cerrno>

// Creates Core Foundation errors, reads their parts back, and turns a failed Linux system call
// into a Cocoa file error. For a failed call the Linux errno picks the Cocoa code and the sentence
// shown to the user, while the matching macOS number goes into a POSIX error stored underneath.
// Whether the caller was reading or writing decides between paired codes and supplies the verb
// when none is given.
const CFStringRef NSCocoaErrorDomain = CFSTR("NSCocoaErrorDomain");
const CFStringRef NSPOSIXErrorDomain = CFSTR("NSPOSIXErrorDomain");
const CFStringRef NSOSStatusErrorDomain = CFSTR("NSOSStatusErrorDomain");
const CFStringRef NSLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef NSUnderlyingErrorKey = CFSTR("NSUnderlyingError");
const CFStringRef NSFilePathErrorKey = CFSTR("NSFilePath");

NSRef<CFErrorRef> NSError::errorWithDomain(CFStringRef domain, NSInteger code,
                                           CFDictionaryRef userInfo) {
  return NSRef<CFErrorRef>::adopt(CFErrorCreate(nullptr, domain, code, userInfo));
}

NSInteger NSError::code(CFErrorRef self) {
  return CFErrorGetCode(self);
}

CFStringRef NSError::domain(CFErrorRef self) {
  return CFErrorGetDomain(self);
}

NSRef<CFStringRef> NSError::localizedDescription(CFErrorRef self) {
  return NSRef<CFStringRef>::adopt(CFErrorCopyDescription(self));
}

NSRef<CFErrorRef> NSError::fileErrorWithErrno(int linuxErrno, CFStringRef path,
                                              const char *operation, bool writing) {
  // Linux and macOS number some errors differently (ENOTSUP is 95 on Linux and 45 on macOS), so
  // the switch compares the Linux number, while the stored error and the fallback text use the
  // macOS one.
  CFIndex macErrno = CFErrnoToMacErrno(linuxErrno);
  // This code stands for an errno that has no case below.
  NSInteger code = writing ? NSFileWriteUnknownError : NSFileReadUnknownError;
  std::string name = NSString::UTF8String(NSString::lastPathComponent(path).get());
  std::string quoted = "“" + name + "”";
  std::string verb = operation ? operation : (writing ? "saved" : "opened");
  std::string description;
  switch (linuxErrno) {
  case ENOENT:
    code = writing ? NSFileNoSuchFileError : NSFileReadNoSuchFileError;
    description = "The file " + quoted + " couldn’t be " + verb + " because there is no such file.";
    break;
  // The code is the writing one whatever the flag says, since there is no reading counterpart.
  case EEXIST:
    code = NSFileWriteFileExistsError;
    description =
        quoted + " couldn’t be " + verb + " because an item with the same name already exists.";
    break;
  case EACCES:
  case EPERM:
    code = writing ? NSFileWriteNoPermissionError : NSFileReadNoPermissionError;
    description =
        quoted + " couldn’t be " + verb + " because you don’t have permission to access it.";
    break;
  case ENOSPC:
  case EDQUOT:
    code = NSFileWriteOutOfSpaceError;
    description =
        "The file " + quoted + " couldn’t be " + verb + " because there isn’t enough space.";
    break;
  case EROFS:
    code = NSFileWriteVolumeReadOnlyError;
    description =
        "The file " + quoted + " couldn’t be " + verb + " because the volume is read only.";
    break;
  case ENAMETOOLONG:
    code = writing ? NSFileWriteInvalidFileNameError : NSFileReadInvalidFileNameError;
    description = "The file name " + quoted + " is invalid.";
    break;
  // Sets just the code; the description stays empty and is filled in after the switch.
  case ENOTSUP:
    code = NSFeatureUnsupportedError;
    break;
  default:
    break;
  }
  // For example, a failed copy of /tmp/a.txt without its own sentence reads “a.txt” couldn’t be
  // copied, followed by the system's text in brackets.
  if (description.empty())
    description = quoted + " couldn’t be " + verb + ". (" + CFMacErrnoDescription(macErrno) + ")";

  NSRef<CFErrorRef> underlying = errorWithDomain(NSPOSIXErrorDomain, macErrno, nullptr);
  NSRef<CFStringRef> descriptionString = NSString::stringWithUTF8String(description.c_str());
  CFMutableDictionaryRef userInfo = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(userInfo, NSLocalizedDescriptionKey, descriptionString.get());
  CFDictionarySetValue(userInfo, NSUnderlyingErrorKey, underlying.get());
  // The path is optional, and a null value must not go into a dictionary whose callbacks retain
  // values.
  if (path)
    CFDictionarySetValue(userInfo, NSFilePathErrorKey, path);
  NSRef<CFErrorRef> error = errorWithDomain(NSCocoaErrorDomain, code, userInfo);
  // The dictionary is held by a plain pointer, so its Create reference is given back by hand once
  // the error is built.
  CFRelease(userInfo);
  return error;
}
