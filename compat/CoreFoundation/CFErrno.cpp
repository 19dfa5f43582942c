// The mapping of Linux errno values onto the macOS numbers that errors report.
#include <CoreFoundation/CFErrno.h>

#include <cerrno>

// Translates Linux errno values into macOS numbers, and gives those numbers their English texts.
// The translation is needed because the systems number many errors differently: EAGAIN is 11 on
// Linux and 35 on macOS. An errno goes through CFErrnoToMacErrno first, and the result can then go
// to CFMacErrnoDescription. Both are plain switches without state, so an error added to one needs
// a case in the other to keep its text.
CFIndex CFErrnoToMacErrno(int linuxErrno) {
  switch (linuxErrno) {
  // Success stays 0 and must not fall to the default, which reports an error.
  case 0:
    return 0;
  case EPERM:
    return kMacErrnoEPERM;
  case ENOENT:
    return kMacErrnoENOENT;
  case EIO:
    return kMacErrnoEIO;
  case EBADF:
    return kMacErrnoEBADF;
  case ENOMEM:
    return kMacErrnoENOMEM;
  case EACCES:
    return kMacErrnoEACCES;
  case EBUSY:
    return kMacErrnoEBUSY;
  case EEXIST:
    return kMacErrnoEEXIST;
  case EXDEV:
    return kMacErrnoEXDEV;
  case ENOTDIR:
    return kMacErrnoENOTDIR;
  case EISDIR:
    return kMacErrnoEISDIR;
  case EINVAL:
    return kMacErrnoEINVAL;
  case EMFILE:
    return kMacErrnoEMFILE;
  case EFBIG:
    return kMacErrnoEFBIG;
  case ENOSPC:
    return kMacErrnoENOSPC;
  case EROFS:
    return kMacErrnoEROFS;
  case EMLINK:
    return kMacErrnoEMLINK;
  case EPIPE:
    return kMacErrnoEPIPE;
  // Covers EWOULDBLOCK too, which is the same number on Linux; a case of its own would not
  // compile.
  case EAGAIN:
    return kMacErrnoEAGAIN;
  case EINPROGRESS:
    return kMacErrnoEINPROGRESS;
  case EALREADY:
    return kMacErrnoEALREADY;
  case ENOTSOCK:
    return kMacErrnoENOTSOCK;
  // On Linux ENOTSUP has the same value as EOPNOTSUPP, so this one case serves both names.
  case EOPNOTSUPP:
    return kMacErrnoENOTSUP;
  case EADDRINUSE:
    return kMacErrnoEADDRINUSE;
  case EADDRNOTAVAIL:
    return kMacErrnoEADDRNOTAVAIL;
  case ENETDOWN:
    return kMacErrnoENETDOWN;
  case ENETUNREACH:
    return kMacErrnoENETUNREACH;
  case ECONNABORTED:
    return kMacErrnoECONNABORTED;
  case ECONNRESET:
    return kMacErrnoECONNRESET;
  case ENOTCONN:
    return kMacErrnoENOTCONN;
  case ETIMEDOUT:
    return kMacErrnoETIMEDOUT;
  case ECONNREFUSED:
    return kMacErrnoECONNREFUSED;
  case ELOOP:
    return kMacErrnoELOOP;
  case ENAMETOOLONG:
    return kMacErrnoENAMETOOLONG;
  case EHOSTUNREACH:
    return kMacErrnoEHOSTUNREACH;
  case ENOTEMPTY:
    return kMacErrnoENOTEMPTY;
  case EDQUOT:
    return kMacErrnoEDQUOT;
  case ENOSYS:
    return kMacErrnoENOSYS;
  // Linux reports a missing extended attribute as ENODATA, where macOS has ENOATTR.
  case ENODATA:
    return kMacErrnoENOATTR;
  // An unlisted error becomes a general input/output error, so a failure is never reported as 0 or
  // under an untranslated Linux number.
  default:
    return kMacErrnoEIO;
  }
}

// Expects a macOS number: a raw Linux 35, a deadlock there, would be described as EAGAIN. The
// texts are string literals, so callers must not free them.
const char *CFMacErrnoDescription(CFIndex macErrno) {
  switch (macErrno) {
  // The wording macOS itself uses for 0, not a sign of failure.
  case 0:
    return "Undefined error: 0";
  case kMacErrnoEPERM:
    return "Operation not permitted";
  case kMacErrnoENOENT:
    return "No such file or directory";
  case kMacErrnoEIO:
    return "Input/output error";
  case kMacErrnoEBADF:
    return "Bad file descriptor";
  case kMacErrnoENOMEM:
    return "Cannot allocate memory";
  case kMacErrnoEACCES:
    return "Permission denied";
  case kMacErrnoEBUSY:
    return "Resource busy";
  case kMacErrnoEEXIST:
    return "File exists";
  case kMacErrnoEXDEV:
    return "Cross-device link";
  case kMacErrnoENOTDIR:
    return "Not a directory";
  case kMacErrnoEISDIR:
    return "Is a directory";
  case kMacErrnoEINVAL:
    return "Invalid argument";
  case kMacErrnoEMFILE:
    return "Too many open files";
  case kMacErrnoEFBIG:
    return "File too large";
  case kMacErrnoENOSPC:
    return "No space left on device";
  case kMacErrnoEROFS:
    return "Read-only file system";
  case kMacErrnoEMLINK:
    return "Too many links";
  case kMacErrnoEPIPE:
    return "Broken pipe";
  case kMacErrnoEAGAIN:
    return "Resource temporarily unavailable";
  case kMacErrnoEINPROGRESS:
    return "Operation now in progress";
  case kMacErrnoEALREADY:
    return "Operation already in progress";
  case kMacErrnoENOTSOCK:
    return "Socket operation on non-socket";
  case kMacErrnoENOTSUP:
    return "Operation not supported";
  case kMacErrnoEADDRINUSE:
    return "Address already in use";
  case kMacErrnoEADDRNOTAVAIL:
    return "Can't assign requested address";
  case kMacErrnoENETDOWN:
    return "Network is down";
  case kMacErrnoENETUNREACH:
    return "Network is unreachable";
  case kMacErrnoECONNABORTED:
    return "Software caused connection abort";
  case kMacErrnoECONNRESET:
    return "Connection reset by peer";
  case kMacErrnoENOTCONN:
    return "Socket is not connected";
  case kMacErrnoETIMEDOUT:
    return "Operation timed out";
  case kMacErrnoECONNREFUSED:
    return "Connection refused";
  case kMacErrnoELOOP:
    return "Too many levels of symbolic links";
  case kMacErrnoENAMETOOLONG:
    return "File name too long";
  case kMacErrnoEHOSTUNREACH:
    return "No route to host";
  case kMacErrnoENOTEMPTY:
    return "Directory not empty";
  case kMacErrnoEDQUOT:
    return "Disc quota exceeded";
  case kMacErrnoENOSYS:
    return "Function not implemented";
  case kMacErrnoENOATTR:
    return "Attribute not found";
  // Also reached by numbers that CFErrnoToMacErrno never returns; the number itself is not part of
  // the text.
  default:
    return "Unknown error";
  }
}
