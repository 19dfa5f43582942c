// Camera raw files: recognised among TIFF structures (Canon CR2, DNG, and files whose first
// directory names a camera that LibRaw opens), their size read by LibRaw without unpacking, and
// their embedded preview decoded as the image. LibRaw is loaded when the first such file is read.
#include "compat/ImageIO/ImageHeaders.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreGraphics/CGImage.h>

#include <cstdlib>
#include <cstring>

#include <libraw/libraw.h>

namespace imageio {
namespace {

constexpr uint16_t kMakeTag = 271;
constexpr uint16_t kDngVersionTag = 50706;

struct FirstDirectory {
  bool hasMake = false;
  bool hasDngVersion = false;
};

// The tags of a classic TIFF structure's first directory, read inside the bytes only.
FirstDirectory scanFirstDirectory(ImageBytes bytes) {
  FirstDirectory found;
  if (bytes.size < 8 || bytes.data[2] == '+' || bytes.data[3] == '+') // BigTIFF: not scanned
    return found;
  const bool little = bytes.data[0] == 'I';
  auto read16 = [&](std::size_t at) -> uint32_t {
    return little ? bytes.data[at] | bytes.data[at + 1] << 8
                  : bytes.data[at] << 8 | bytes.data[at + 1];
  };
  auto read32 = [&](std::size_t at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  const uint32_t directory = read32(4);
  if (directory > bytes.size || bytes.size - directory < 2)
    return found;
  const uint32_t entries = read16(directory);
  for (uint32_t entry = 0; entry < entries; ++entry) {
    const std::size_t at = directory + 2 + static_cast<std::size_t>(entry) * 12;
    if (at + 12 > bytes.size)
      break;
    const uint32_t tag = read16(at);
    found.hasMake |= tag == kMakeTag;
    found.hasDngVersion |= tag == kDngVersionTag;
  }
  return found;
}

struct LibRawFunctions {
  decltype(&::libraw_init) libraw_init;
  decltype(&::libraw_open_buffer) libraw_open_buffer;
  decltype(&::libraw_unpack_thumb) libraw_unpack_thumb;
  decltype(&::libraw_close) libraw_close;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, libraw_init);
    CF_BIND_FUNCTION(symbols, libraw_open_buffer);
    CF_BIND_FUNCTION(symbols, libraw_unpack_thumb);
    CF_BIND_FUNCTION(symbols, libraw_close);
  }
};

const LibRawFunctions *libRaw() {
  static cfinternal::LibraryFunctions<LibRawFunctions> functions({TBX_SONAME_LIBRAW_R},
                                                                 "reading camera raw files");
  return functions.get();
}

// One LibRaw processor, closed when it goes out of scope.
class Processor {
public:
  explicit Processor(const LibRawFunctions &library)
      : library_(library), data_(library.libraw_init(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                                     LIBRAW_OPIONS_NO_DATAERR_CALLBACK)) {}
  ~Processor() {
    if (data_ != nullptr)
      library_.libraw_close(data_);
  }
  Processor(const Processor &) = delete;
  Processor &operator=(const Processor &) = delete;

  // Identifies the bytes as a raw file LibRaw reads.
  bool open(ImageBytes bytes) {
    return data_ != nullptr && library_.libraw_open_buffer(data_, const_cast<uint8_t *>(bytes.data),
                                                           bytes.size) == LIBRAW_SUCCESS;
  }
  bool unpackPreview() { return library_.libraw_unpack_thumb(data_) == LIBRAW_SUCCESS; }
  const libraw_data_t &data() const { return *data_; }

private:
  const LibRawFunctions &library_;
  libraw_data_t *data_;
};

bool libRawOpens(ImageBytes bytes, ImageHeader *header) {
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return false;
  Processor processor(*library);
  if (!processor.open(bytes))
    return false;
  if (header != nullptr) {
    header->width = processor.data().sizes.width;
    header->height = processor.data().sizes.height;
    header->colorModel = ColorModel::Rgb;
    header->bitsPerComponent = 16; // what a raw file develops to
  }
  return true;
}

} // namespace

bool isCameraRaw(ImageBytes bytes) {
  if (bytes.size >= 10 && std::memcmp(bytes.data, "II*\0", 4) == 0 &&
      std::memcmp(bytes.data + 8, "CR", 2) == 0)
    return true;
  const FirstDirectory directory = scanFirstDirectory(bytes);
  if (directory.hasDngVersion)
    return true;
  return directory.hasMake && libRawOpens(bytes, nullptr);
}

bool readRawHeader(ImageBytes bytes, ImageHeader &header) {
  return libRawOpens(bytes, &header);
}

CGImageRef decodeRawImage(ImageBytes bytes) {
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return nullptr;
  Processor processor(*library);
  if (!processor.open(bytes) || !processor.unpackPreview())
    return nullptr;
  const libraw_thumbnail_t &preview = processor.data().thumbnail;
  if (preview.thumb == nullptr)
    return nullptr;
  if (preview.tformat == LIBRAW_THUMBNAIL_JPEG)
    return decodeJpegImage({reinterpret_cast<const uint8_t *>(preview.thumb), preview.tlength});
  const std::size_t pixels = std::size_t{preview.twidth} * preview.theight;
  if (preview.tformat != LIBRAW_THUMBNAIL_BITMAP || preview.tcolors != 3 || pixels == 0 ||
      preview.tlength < pixels * 3)
    return nullptr;
  auto *samples = static_cast<unsigned char *>(std::malloc(pixels * 3));
  if (samples == nullptr)
    return nullptr;
  std::memcpy(samples, preview.thumb, pixels * 3);
  return imageOfSamples(samples, preview.twidth, preview.theight, 8, 3);
}

} // namespace imageio
