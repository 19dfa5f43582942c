// Info-ZIP's exit statuses, by their documented meaning, as Mac OS codes.
#include "fileplugin/operations/archives/ToolExitStatus.h"

#include <CoreServices/CoreServices.h>

namespace varnel {

int32_t zipExitStatusToOSErr(int32_t exitStatus) {
  switch (exitStatus) {
  case 0:
    return 0;
  case 4: // could not allocate memory
  case 8: // ran out of memory while testing
    return memFullErr;
  case 9: // interrupted
    return userCanceledErr;
  case 12: // nothing to do
  case 13: // a missing or empty archive
    return fnfErr;
  case 16: // bad arguments
    return paramErr;
  default: // 18 a file it could not read, 11 a read or seek, 14 and 15 a write, 10 a temporary
           // file, and 128 and a signal for a run that a signal ended before it finished
    return ioErr;
  }
}

int32_t unzipExitStatusToOSErr(int32_t exitStatus) {
  switch (exitStatus) {
  case 0:
    return 0;
  case 1:  // warnings: an entry skipped, or the archive's end not where it says
  case 2:  // a generic error in the archive's format
  case 3:  // a severe error in the archive's format
  case 51: // the archive ended early
  case 81: // a compression or encryption method it does not know
  case 82: // no correct password
  case 9:  // no archive found: the tools are always handed one, so it is none they can read
    return kUnzipArchiveError;
  case 4:
  case 5:
  case 6:
  case 7:
  case 8:
    return memFullErr;
  case 11: // no entry matched
    return fnfErr;
  case 10: // bad arguments
    return paramErr;
  case 50:
    return kUnzipDiskFullError;
  case 80:
    return userCanceledErr;
  default: // among them 128 and a signal: a run that a signal ended before it finished
    return ioErr;
  }
}

} // namespace varnel
