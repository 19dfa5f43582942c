// Camera raw files: recognised among TIFF structures (Canon CR2, DNG, and files whose first
// directory names a camera that LibRaw opens), their size read by LibRaw without unpacking, and
// their embedded preview decoded as the image. LibRaw reads a file through its own stream over the
// source's descriptor (/proc/self/fd, the same open file) and data in memory in place. LibRaw is
// loaded when the first such file is read.
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreGraphics/CGImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libraw/libraw.h>

namespace imageio {
namespace {

constexpr uint16_t kMakeTag = 271;
constexpr uint16_t kDngVersionTag = 50706;

struct FirstDirectory {
  bool hasMake = false;
  bool hasDngVersion = false;
};

// The tags of a classic TIFF structure's first directory, wherever in the file it lies; only the
// entries the content holds are read.
FirstDirectory scanFirstDirectory(const ImageReader &content) {
  FirstDirectory found;
  uint8_t head[8];
  if (!content.readExactly(0, head, sizeof head) || head[2] == '+' ||
      head[3] == '+') // BigTIFF: not scanned
    return found;
  const bool little = head[0] == 'I';
  auto read16 = [little](const uint8_t *at) -> uint32_t {
    return little ? at[0] | at[1] << 8 : at[0] << 8 | at[1];
  };
  auto read32 = [&read16, little](const uint8_t *at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  const uint32_t directory = read32(head + 4);
  uint8_t countField[2];
  if (!content.readExactly(directory, countField, sizeof countField))
    return found;
  const uint64_t room = (content.size() - directory - 2) / 12;
  const std::size_t entries = std::min<uint64_t>(read16(countField), room);
  std::vector<uint8_t> table(entries * 12);
  if (!content.readExactly(uint64_t{directory} + 2, table.data(), table.size()))
    return found;
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const uint32_t tag = read16(table.data() + entry * 12);
    found.hasMake |= tag == kMakeTag;
    found.hasDngVersion |= tag == kDngVersionTag;
  }
  return found;
}

struct LibRawFunctions {
  decltype(&::libraw_init) libraw_init;
  decltype(&::libraw_open_buffer) libraw_open_buffer;
  decltype(&::libraw_open_file) libraw_open_file;
  decltype(&::libraw_unpack_thumb) libraw_unpack_thumb;
  decltype(&::libraw_close) libraw_close;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, libraw_init);
    CF_BIND_FUNCTION(symbols, libraw_open_buffer);
    CF_BIND_FUNCTION(symbols, libraw_open_file);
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

  // Identifies the content as a raw file LibRaw reads.
  bool open(const ImageReader &content) {
    if (data_ == nullptr)
      return false;
    if (const ImageBytes bytes = content.inMemory(); bytes.data != nullptr)
      return library_.libraw_open_buffer(data_, const_cast<uint8_t *>(bytes.data), bytes.size) ==
             LIBRAW_SUCCESS;
    if (content.descriptor() < 0)
      return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", content.descriptor());
    return library_.libraw_open_file(data_, path) == LIBRAW_SUCCESS;
  }
  bool unpackPreview() { return library_.libraw_unpack_thumb(data_) == LIBRAW_SUCCESS; }
  const libraw_data_t &data() const { return *data_; }

private:
  const LibRawFunctions &library_;
  libraw_data_t *data_;
};

bool libRawOpens(const ImageReader &content, ImageHeader *header) {
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return false;
  Processor processor(*library);
  if (!processor.open(content))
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

bool isCameraRaw(const ImageReader &content) {
  uint8_t head[10];
  if (content.readExactly(0, head, sizeof head) && std::memcmp(head, "II*\0", 4) == 0 &&
      std::memcmp(head + 8, "CR", 2) == 0)
    return true;
  const FirstDirectory directory = scanFirstDirectory(content);
  if (directory.hasDngVersion)
    return true;
  return directory.hasMake && libRawOpens(content, nullptr);
}

bool readRawHeader(const ImageReader &content, ImageHeader &header) {
  return libRawOpens(content, &header);
}

CGImageRef decodeRawImage(const ImageReader &content) {
  const LibRawFunctions *library = libRaw();
  if (library == nullptr)
    return nullptr;
  Processor processor(*library);
  if (!processor.open(content) || !processor.unpackPreview())
    return nullptr;
  const libraw_thumbnail_t &preview = processor.data().thumbnail;
  if (preview.thumb == nullptr)
    return nullptr;
  if (preview.tformat == LIBRAW_THUMBNAIL_JPEG)
    return decodeJpegImage(
        MemoryImageReader({reinterpret_cast<const uint8_t *>(preview.thumb), preview.tlength}));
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
