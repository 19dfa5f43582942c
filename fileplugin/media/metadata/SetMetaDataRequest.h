// What one metadata write asks for, filled from the switches of VnFile_SetMetaData and read by
// the segment writers.
#pragma once

namespace varnel {

struct SetMetaDataRequest {
  bool setIptc = false;      // "##IPTC" blocks into the Photoshop resource 1028
  bool setExif = false;      // "##EXIF", "##GPS" and "##INTEROP" blocks into the EXIF APP1
  bool setXmp = false;       // the XMP packet into its APP1
  bool setImageUrl = false;  // the text into the Photoshop URL resource 1035
  bool dropMakerNote = true; // the maker note (37500) is written only with "-AddExifMakerNote"
};

} // namespace varnel
