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
  bool wantIptc = false;             // the IPTC datasets ("GetIPTC")
  bool wantComment = false;          // the JPEG comment ("GetJPEGComment")
  bool wantImageUrl = false;         // the Photoshop URL resource ("GetImageURL")
  bool wantImageDescription = false; // image properties ("-GetImageDescription")
  bool wantPdfDescription = false;   // PDF information ("-GetPDFDescription")
  bool autoUtf8 = true;              // IPTC's coded character set may switch to UTF-8 (unless
                                     // "-DontUseAutoUTF8Detection")
};

} // namespace varnel
