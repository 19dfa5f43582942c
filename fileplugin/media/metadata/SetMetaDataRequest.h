// What one metadata write asks for, filled from the switches of VnFile_SetMetaData (or the action
// and encoding of its steps) and read by the segment writers.
#pragma once

namespace varnel {

struct SetMetaDataRequest {
  bool setIptc = false;      // "##IPTC" blocks into the Photoshop resource 1028
  bool setExif = false;      // "##EXIF", "##GPS" and "##INTEROP" blocks into the EXIF APP1
  bool setXmp = false;       // the XMP packet into its APP1
  bool setImageUrl = false;  // the text into the Photoshop URL resource 1035
  bool setMovie = false;     // a movie action: the companion bundle writes the movie
  bool dropMakerNote = true; // the maker note (37500) is written only with "-AddExifMakerNote"
  bool macCharset = false;   // "-MacCharset", or the step's Encoding 4
  bool winCharset = false;   // "-WinCharset", or the step's Encoding 3
};

} // namespace varnel
