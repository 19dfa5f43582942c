// What one metadata read asks for, filled from the switches of VnFile_GetMetaData and read by
// every metadata reader.
#pragma once

namespace varnel {

struct MetaDataRequest {
  bool wantExif = false; // IFD0, EXIF and interoperability tags ("GetExif", "-GetRawExif")
  bool wantGps = false;  // GPS tags ("GetGPS")
  bool rawExif = false;  // rationals as numerator/denominator; UNDEFINED values in the native
                         // encoding when UTF-8 is chosen ("-GetRawExif" without "GetExif")
};

} // namespace varnel
