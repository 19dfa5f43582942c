// Camera raw files through LibRaw: one decoder per call runs the identification pass; the
// preview bytes are read here so that a cut file is told apart from a missing preview. LibRaw is
// loaded by the first raw file read.
#include "fileplugin/media/images/RawCameraFiles.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PluginState.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace varnel {
namespace {

constexpr unsigned kTiffSoftwareTag = 305;
constexpr unsigned kTiffDateTimeTag = 306;
constexpr unsigned kExifDateTimeOriginalTag = 36867;
constexpr unsigned kExifDateTimeDigitizedTag = 36868;

// The APP1 segment put in front of a preview without one: marker, length, "Exif" 0 0, then
// LibRaw's thumbnail TIFF header.
constexpr std::size_t kExifSegmentPrefixSize = 10;
constexpr std::size_t kAddedHeaderSize = kExifSegmentPrefixSize + sizeof(tiff_hdr);
static_assert(kAddedHeaderSize == 1386, "LibRaw's thumbnail TIFF header changed its size");

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<FILE, FileCloser>;

// The Mac OS code of the failure errno holds (an I/O error when it holds none).
int32_t currentErrnoValue() {
  if (errno == 0)
    errno = EIO;
  return errnoToOSErr();
}

struct LibRawFunctions {
  decltype(&::libraw_init) libraw_init;
  decltype(&::libraw_close) libraw_close;
  decltype(&::libraw_set_exifparser_handler) libraw_set_exifparser_handler;
  decltype(&::libraw_open_file) libraw_open_file;
  decltype(&::libraw_dcraw_make_mem_thumb) libraw_dcraw_make_mem_thumb;
  decltype(&::libraw_dcraw_clear_mem) libraw_dcraw_clear_mem;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, libraw_init);
    CF_BIND_FUNCTION(symbols, libraw_close);
    CF_BIND_FUNCTION(symbols, libraw_set_exifparser_handler);
    CF_BIND_FUNCTION(symbols, libraw_open_file);
    CF_BIND_FUNCTION(symbols, libraw_dcraw_make_mem_thumb);
    CF_BIND_FUNCTION(symbols, libraw_dcraw_clear_mem);
  }
};

const LibRawFunctions *libRaw() {
  static cfinternal::LibraryFunctions<LibRawFunctions> functions({TBX_SONAME_LIBRAW_R},
                                                                 "reading camera raw files");
  return functions.get();
}

// The decoder's state for one call: LibRaw with its identification done, the file opened for
// our own reads, and the date text that LibRaw took its capture time from.
struct RawDecoderContext {
  explicit RawDecoderContext(const LibRawFunctions &functions)
      : library(functions), decoder(functions.libraw_init(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                                          LIBRAW_OPIONS_NO_DATAERR_CALLBACK)) {}
  ~RawDecoderContext() {
    if (decoder != nullptr)
      library.libraw_close(decoder);
  }
  RawDecoderContext(const RawDecoderContext &) = delete;
  RawDecoderContext &operator=(const RawDecoderContext &) = delete;

  const LibRawFunctions &library;
  libraw_data_t *decoder;
  OpenFile file;
  bool identified = false;
  char recordedDate[20] = {};
};

// LibRaw reports every TIFF and EXIF tag it meets; the tags it reads its capture time from are
// kept as text, so the time can be printed as recorded without reading it back through the
// process's time zone. LibRaw passes directory tags with the directory's number above bit 20.
// (LibRaw's objects are reached through their virtual functions and layout only: the process does
// not link LibRaw, so the sanitizer's check of their dynamic type, which needs LibRaw's type
// information, is left out here and in previewOffset.)
[[gnu::no_sanitize("vptr")]] void keepRecordedDate(void *context, int tag, int, int length,
                                                   unsigned int, void *stream, INT64) {
  const unsigned number = static_cast<unsigned>(tag) & 0xFFFF;
  if (number != kTiffDateTimeTag && number != kExifDateTimeOriginalTag &&
      number != kExifDateTimeDigitizedTag)
    return;
  auto *state = static_cast<RawDecoderContext *>(context);
  char text[sizeof state->recordedDate] = {};
  const int wanted = std::clamp(length, 0, static_cast<int>(sizeof text) - 1);
  const int got = static_cast<LibRaw_abstract_datastream *>(stream)->read(text, 1, wanted);
  text[std::max(got, 0)] = '\0';
  std::memcpy(state->recordedDate, text, sizeof text);
}

// Opens the file and runs LibRaw's identification; 0 or the positive errno value of the open.
int32_t startDecoding(const char *path, RawDecoderContext &context) {
  if (context.decoder == nullptr)
    return kOutOfMemoryError;
  context.file.reset(std::fopen(path, "rb"));
  if (!context.file)
    return currentErrnoValue();
  context.library.libraw_set_exifparser_handler(context.decoder, keepRecordedDate, &context);
  context.identified = context.library.libraw_open_file(context.decoder, path) == LIBRAW_SUCCESS;
  return 0;
}

struct CaptureTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The date and time the file records. LibRaw turns the recorded text into seconds through the
// process's local time zone; where the kept text gives exactly those seconds, its fields are
// used as they stand (a time in a daylight-saving gap included), otherwise LibRaw's reading is
// undone through the same zone.
CaptureTime captureTime(const RawDecoderContext &context) {
  CaptureTime time;
  const time_t stamp = context.decoder->other.timestamp;
  if (stamp == 0)
    return time;
  std::tm fields{};
  if (std::sscanf(context.recordedDate, "%d:%d:%d %d:%d:%d", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) == 6) {
    time = {fields.tm_year, fields.tm_mon, fields.tm_mday,
            fields.tm_hour, fields.tm_min, fields.tm_sec};
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    if (std::mktime(&fields) == stamp)
      return time;
  }
  std::tm local{};
  if (localtime_r(&stamp, &local) == nullptr)
    return CaptureTime{};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string captureTimeText(const CaptureTime &time) {
  char text[64];
  std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

// LibRaw's orientation code: some formats give degrees instead of 0-7.
int normalisedFlip(int flip) {
  switch ((flip + 3600) % 360) {
  case 90:
    return 6;
  case 270:
    return 5;
  case 180:
    return 3;
  default:
    return flip;
  }
}

int exifOrientationOfFlip(int flip) {
  static constexpr char kOrientations[] = "12435867";
  return flip >= 0 && flip <= 7 ? kOrientations[flip] - '0' : 1;
}

bool hasExifSegment(const uint8_t *preview, uint32_t length) {
  return length >= 11 && std::memcmp(preview + 6, "Exif", 5) == 0;
}

// LibRaw's thumbnail TIFF header for the identified camera, with our software name and the
// recorded capture time; false when LibRaw builds none.
bool buildThumbnailHeader(RawDecoderContext &context, uint8_t *preview, uint32_t length,
                          const char *softwareName, tiff_hdr &header) {
  libraw_thumbnail_t &thumbnail = context.decoder->thumbnail;
  // LibRaw builds the header while making a thumbnail image of a loaded preview; it is given
  // our copy for that call only.
  thumbnail.thumb = reinterpret_cast<char *>(preview);
  thumbnail.tlength = length;
  thumbnail.tformat = LIBRAW_THUMBNAIL_JPEG;
  int error = 0;
  libraw_processed_image_t *image =
      context.library.libraw_dcraw_make_mem_thumb(context.decoder, &error);
  thumbnail.thumb = nullptr;
  const bool built = image != nullptr && image->data_size == length + kAddedHeaderSize &&
                     image->data[2] == 0xFF && image->data[3] == 0xE1;
  if (built)
    std::memcpy(&header, image->data + 2 + kExifSegmentPrefixSize, sizeof header);
  context.library.libraw_dcraw_clear_mem(image);
  if (!built)
    return false;
  std::memset(header.soft, 0, sizeof header.soft);
  std::strncpy(header.soft, softwareName, sizeof header.soft - 1);
  // The directory entry counts the bytes of LibRaw's own name.
  const int entries = std::min<int>(header.ntag, std::size(header.tag));
  for (int index = 0; index < entries; ++index)
    if (header.tag[index].tag == kTiffSoftwareTag)
      header.tag[index].count = static_cast<int>(std::strlen(header.soft) + 1);
  const std::string date = captureTimeText(captureTime(context));
  std::memset(header.date, 0, sizeof header.date);
  std::memcpy(header.date, date.data(), std::min(date.size(), sizeof header.date - 1));
  return true;
}

// Where the preview starts, which the processor behind the C interface's data keeps.
[[gnu::no_sanitize("vptr")]] int64_t previewOffset(const libraw_data_t &data) {
  return static_cast<LibRaw *>(data.parent_class)
      ->get_internal_data_pointer()
      ->internal_data.toffset;
}

int32_t readPreview(RawDecoderContext &context, int64_t offset, uint32_t length,
                    uint8_t **previewOut) {
  FILE *file = context.file.get();
  struct stat status {};
  if (fstat(fileno(file), &status) != 0)
    return currentErrnoValue();
  // A preview that reaches past the end of the file is held only in part.
  if (offset < 0 || offset > status.st_size || length > status.st_size - offset)
    return kEndOfFileError;
  std::clearerr(file);
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return currentErrnoValue();
  auto *preview = static_cast<uint8_t *>(std::malloc(std::max<uint32_t>(length, 1)));
  if (preview == nullptr)
    return kOutOfMemoryError;
  errno = 0;
  if (std::fread(preview, 1, length, file) != length) {
    const bool failed = std::ferror(file) != 0;
    const int32_t error = failed ? currentErrnoValue() : kEndOfFileError;
    std::free(preview);
    return error;
  }
  *previewOut = preview;
  return 0;
}

} // namespace

std::string rawReaderSoftwareName() {
  return std::string(kPluginName) + " " + kPluginVersionText;
}

int32_t extractRawEmbeddedJpeg(const char *path, const char *softwareName, uint8_t **bytesOut,
                               uint32_t *byteCountOut, uint16_t *widthOut, uint16_t *heightOut,
                               int32_t *orientationOut) {
  if (path == nullptr || softwareName == nullptr || bytesOut == nullptr ||
      byteCountOut == nullptr || widthOut == nullptr || heightOut == nullptr ||
      orientationOut == nullptr)
    return kParameterError;
  *bytesOut = nullptr;
  *byteCountOut = 0;
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return kLibraryMissingError;
  RawDecoderContext context(*library);
  if (const int32_t error = startDecoding(path, context); error != 0)
    return error;
  if (!context.identified)
    return kRawPreviewAbsentError;
  const int flip = normalisedFlip(context.decoder->sizes.flip);
  const int64_t offset = previewOffset(*context.decoder);
  const libraw_thumbnail_t &thumbnail = context.decoder->thumbnail;
  const uint32_t length = thumbnail.tlength;
  if (offset == 0)
    return kRawPreviewAbsentError;

  uint8_t *preview = nullptr;
  if (const int32_t error = readPreview(context, offset, length, &preview); error != 0)
    return error;
  const std::unique_ptr<uint8_t, decltype(&std::free)> previewOwner(preview, &std::free);
  // Only a JPEG stream can be handed on as one.
  if (length < 4 || preview[0] != 0xFF || preview[1] != 0xD8)
    return kRawPreviewAbsentError;

  const bool addHeader = !hasExifSegment(preview, length);
  tiff_hdr header;
  if (addHeader && !buildThumbnailHeader(context, preview, length, softwareName, header))
    return kRawPreviewAbsentError;
  const std::size_t size = length + (addHeader ? kAddedHeaderSize : 0);
  auto *bytes = static_cast<uint8_t *>(std::malloc(size));
  if (bytes == nullptr)
    return kOutOfMemoryError;
  uint8_t *out = bytes;
  *out++ = 0xFF;
  *out++ = 0xD8;
  if (addHeader) {
    static constexpr uint8_t kSegmentPrefix[kExifSegmentPrefixSize] = {
        0xFF, 0xE1, (sizeof header + 8) >> 8, (sizeof header + 8) & 0xFF, 'E', 'x', 'i', 'f', 0, 0};
    std::memcpy(out, kSegmentPrefix, sizeof kSegmentPrefix);
    out += sizeof kSegmentPrefix;
    std::memcpy(out, &header, sizeof header);
    out += sizeof header;
  }
  std::memcpy(out, preview + 2, length - 2);

  *bytesOut = bytes;
  *byteCountOut = static_cast<uint32_t>(size);
  *widthOut = thumbnail.twidth;
  *heightOut = thumbnail.theight;
  *orientationOut = exifOrientationOfFlip(flip);
  return 0;
}

int32_t readRawCameraInfo(const char *path, const char *softwareName, char *text,
                          uint32_t bufferSize) {
  if (path == nullptr || softwareName == nullptr || text == nullptr)
    return kParameterError;
  if (bufferSize > 0)
    text[0] = '\0';
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return kLibraryMissingError;
  RawDecoderContext context(*library);
  if (const int32_t error = startDecoding(path, context); error != 0)
    return error;
  const libraw_iparams_t &camera = context.decoder->idata;
  if (!context.identified || camera.make[0] == '\0')
    return kMetadataAbsentError;
  if (bufferSize < kRawCameraInfoBufferSize)
    return kParameterError;

  const libraw_imgother_t &shot = context.decoder->other;
  auto number = [](const char *format, double value) {
    char formatted[512];
    std::snprintf(formatted, sizeof formatted, format, value);
    return std::string(formatted);
  };
  const std::pair<int, std::string> blocks[] = {
      {271, std::string(camera.make, strnlen(camera.make, sizeof camera.make))},
      {272, std::string(camera.model, strnlen(camera.model, sizeof camera.model))},
      {33434, number("%.3f", shot.shutter)},
      {34855, number("%.0f", shot.iso_speed)},
      {36867, captureTimeText(captureTime(context))},
      {37386, number("%.1f", shot.focal_len)},
      {37378, number("%.1f", shot.aperture)},
  };
  std::string written;
  for (const auto &[tag, value] : blocks)
    written +=
        "##EXIF " + std::to_string(tag) + "\r" + value + "\r##END " + std::to_string(tag) + "\r";
  const std::size_t kept = std::min<std::size_t>(written.size(), bufferSize - 1);
  std::memcpy(text, written.data(), kept);
  text[kept] = '\0';
  return 0;
}

} // namespace varnel
