// Part of the Core Foundation stand-in: the macOS errno values that errors report, and the
// mapping of Linux errno values onto them.
#pragma once

#include <CoreFoundation/CFBase.h>

// macOS numbers of the POSIX errors, where they differ from Linux by number.
enum : CFIndex {
  kMacErrnoEPERM = 1,
  kMacErrnoENOENT = 2,
  kMacErrnoEIO = 5,
  kMacErrnoEBADF = 9,
  kMacErrnoENOMEM = 12,
  kMacErrnoEACCES = 13,
  kMacErrnoEBUSY = 16,
  kMacErrnoEEXIST = 17,
  kMacErrnoEXDEV = 18,
  kMacErrnoENOTDIR = 20,
  kMacErrnoEISDIR = 21,
  kMacErrnoEINVAL = 22,
  kMacErrnoEMFILE = 24,
  kMacErrnoEFBIG = 27,
  kMacErrnoENOSPC = 28,
  kMacErrnoEROFS = 30,
  kMacErrnoEMLINK = 31,
  kMacErrnoEPIPE = 32,
  kMacErrnoEAGAIN = 35,
  kMacErrnoEINPROGRESS = 36,
  kMacErrnoEALREADY = 37,
  kMacErrnoENOTSOCK = 38,
  kMacErrnoEOPNOTSUPP = 45,
  kMacErrnoENOTSUP = 45,
  kMacErrnoEADDRINUSE = 48,
  kMacErrnoEADDRNOTAVAIL = 49,
  kMacErrnoENETDOWN = 50,
  kMacErrnoENETUNREACH = 51,
  kMacErrnoECONNABORTED = 53,
  kMacErrnoECONNRESET = 54,
  kMacErrnoENOTCONN = 57,
  kMacErrnoETIMEDOUT = 60,
  kMacErrnoECONNREFUSED = 61,
  kMacErrnoELOOP = 62,
  kMacErrnoENAMETOOLONG = 63,
  kMacErrnoEHOSTUNREACH = 65,
  kMacErrnoENOTEMPTY = 66,
  kMacErrnoEDQUOT = 69,
  kMacErrnoENOSYS = 78,
  kMacErrnoENOATTR = 93,
};

// The macOS number of a Linux errno value (by name; unknown values become EIO).
CFIndex CFErrnoToMacErrno(int linuxErrno);
// The system's message for a macOS errno value, as strerror words it.
const char *CFMacErrnoDescription(CFIndex macErrno);
