// The error numbers that the file plug-in's shared utilities report, with their Mac OS values.
#pragma once

#include <cstdint>

namespace varnel {

// Mac OS error codes.
inline constexpr int32_t kOpenFailedError = -23;           // openErr
inline constexpr int32_t kNotOpenError = -28;              // notOpenErr
inline constexpr int32_t kNoSuchVolumeError = -35;         // nsvErr
inline constexpr int32_t kIOError = -36;                   // ioErr
inline constexpr int32_t kBadNameError = -37;              // bdNamErr
inline constexpr int32_t kEndOfFileError = -39;            // eofErr
inline constexpr int32_t kPositionError = -40;             // posErr
inline constexpr int32_t kFileNotFoundError = -43;         // fnfErr
inline constexpr int32_t kFileBusyError = -47;             // fBsyErr
inline constexpr int32_t kDuplicateFileError = -48;        // dupFNErr
inline constexpr int32_t kParameterError = -50;            // paramErr
inline constexpr int32_t kPermissionError = -54;           // permErr
inline constexpr int32_t kSeekError = -80;                 // seekErr
inline constexpr int32_t kDirectoryNotFoundError = -120;   // dirNFErr
inline constexpr int32_t kBuffersTooSmallError = -607;     // buffersTooSmall
inline constexpr int32_t kNotAFileError = -1302;           // notAFileErr
inline constexpr int32_t kDifferentVolumeError = -1303;    // diffVolErr
inline constexpr int32_t kFileBoundsError = -1309;         // fileBoundsErr
inline constexpr int32_t kOutOfMemoryError = -108;         // memFullErr
inline constexpr int32_t kBufferTooSmallError = -207;      // a copy that does not fit its buffer
inline constexpr int32_t kConversionEmptyError = -302;     // bytes that decoded to no text
inline constexpr int32_t kNotJpegError = -71;              // data that is no JPEG stream
inline constexpr int32_t kBadSegmentLengthError = -92;     // a JPEG segment length that disagrees
inline constexpr int32_t kFileNotOpenedError = -208;       // a file of the wrong kind
inline constexpr int32_t kMetadataAbsentError = -2026;     // the header or metadata looked for
inline constexpr int32_t kRawPreviewAbsentError = -8994;   // a camera raw file without a preview
inline constexpr int32_t kShortBoxPayloadError = -2106;    // a movie box too short for its fields
inline constexpr int32_t kUnsupportedVersionError = -5502; // a JFIF version other than 1
inline constexpr int32_t kLibraryMissingError = -2801; // cfragNoLibraryErr: LibRaw is not installed

// The plug-in's own codes.
inline constexpr int32_t kMissingCFStringError = -4176;
inline constexpr int32_t kShellNotStartedError = -4218;
inline constexpr int32_t kNotAvailableError = -4221; // a function this system does not offer
inline constexpr int32_t kShellTimeLimitError = -4230;
inline constexpr int32_t kShellOutputLimitError = -4231; // more output than a run collects
inline constexpr int32_t kVolumeNameConversionError = -4238;
inline constexpr int32_t kTimeLimitRangeError = -4239;
inline constexpr int32_t kPosixPathTooLongError = -4241; // 1024 bytes or more
inline constexpr int32_t kContainerWriteError = -4243;
inline constexpr int32_t kNothingReadError = -4212; // a read that delivered no byte and no error
inline constexpr int32_t kMovieHeaderTooLargeError = -4224; // an mvhd box above 2000 bytes
inline constexpr int32_t kImageHeaderError = -4247;         // no image header recognised
inline constexpr int32_t kCorruptExifEntryError = -4249;
inline constexpr int32_t kCarriageReturnInPathError = -4254;
inline constexpr int32_t kPathNotUtf8Error = -4259;
inline constexpr int32_t kRelativePathError = -4266;
inline constexpr int32_t kContainerOperationError = -4284;
inline constexpr int32_t kErrorResultAsPathError = -4299;
inline constexpr int32_t kDateTooLateError = -4241;  // 5 February 2040 or later
inline constexpr int32_t kDateTooEarlyError = -4245; // before 1 January 1904
inline constexpr int32_t kInvalidUtf8Error = -4280;
inline constexpr int32_t kNoMovieBoxesError = -4290; // a listing without ftyp or moov
inline constexpr int32_t kNotAnImageError = -2003;   // cantFindHandlerErr: no image decoder fits
inline constexpr int32_t kNoBitmapContextError = -4267;
inline constexpr int32_t kNoDrawnImageError = -4268; // no drawn image, representation or encoding
// A file written into in place (it keeps its identity) changed before the copy failed: its
// complete new contents are kept, and the system log names where.
inline constexpr int32_t kFileChangedCopyFailedError = -4300;
// An append that failed part-way stays in the file: another program wrote to the file meanwhile
// (a cut would take their bytes too), or the disk refused the cut.
inline constexpr int32_t kAppendLeftInFileError = -4301;

} // namespace varnel
