// What one metadata read asks for, filled from the switches of VnFile_GetMetaData and read by
// every metadata reader.
#pragma once

#include <cstdint>

namespace varnel {

struct MetaDataRequest {
  bool wantExif = false; // IFD0, EXIF and interoperability tags ("GetExif", "-GetRawExif")
  bool wantGps = false;  // GPS tags ("GetGPS")
  bool rawExif = false;  // rationals as numerator/denominator; UNDEFINED values in the native
                         // encoding when UTF-8 is chosen ("-GetRawExif" without "GetExif")
  bool wantXmp = false;  // the XMP packet ("GetXMP")
  bool wantMovieDescription = false; // the labelled movie properties ("-GetMovieDescription")
  int16_t kind = 0;                  // which single value or listing is asked for
  const char *switches = "";         // the function's switches, zero-terminated
};

} // namespace varnel
