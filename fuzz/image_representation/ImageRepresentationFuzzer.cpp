// Encoded images from outside made into shared representations: arbitrary bytes given as a PDF or
// as a bitmap of any format, whose images must read back raw bits of their own size and draw into
// a small graphics, and the EPS binary header reader alone (EPS conversion starts a service, which
// a fuzz target never does).
//
// The first byte chooses: 0 PDF, 1 bitmap, 2 the EPS header; the rest are the bytes.
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/EPSImport.h"
#include "views/graphics/ImageRepresentationManager.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 24;

void checkImage(std::string_view bytes, Zenth::QuadChar type) {
  std::unique_ptr<CGImagePT> image(
      CGImagePT::CreateFromEncodedRawBits(bytes.data(), bytes.size(), type));
  if (image != nullptr) {
    long long width = 0, height = 0;
    unsigned long long rowBytes = 0, byteCount = 0;
    unsigned char *bits = image->GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
    if (bits != nullptr && (rowBytes != static_cast<unsigned long long>(width) * 4 ||
                            byteCount != rowBytes * static_cast<unsigned long long>(height) + 4)) {
      std::fprintf(stderr, "raw bits of %lld x %lld came in %llu bytes\n", width, height,
                   byteCount);
      std::abort();
    }
    image->DestroyRawBits(bits);
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    CGGraphics graphics(pixels.data(), kSide, kSide, kSide * 4, false);
    graphics.DrawImage(Zenth::CoordRect(1, 2, 20, 19), image.get());
    graphics.DrawImageFromRect(Zenth::CoordRect(0, 0, 24, 24), image.get(),
                               Zenth::CoordRect(1, 1, 5, 7));
  }
  image.reset();
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

void checkEPSHeader(std::string_view bytes) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  const auto section = FindEPSPostScriptSection(data, bytes.size());
  if (section &&
      (section->bytes < data || section->bytes + section->length > data + bytes.size())) {
    std::fprintf(stderr, "the PostScript section lies outside the data\n");
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  switch (input.takeChoice(3)) {
  case 0:
    checkImage(input.rest(), Zenth::QuadChar::kType_PDF);
    break;
  case 1:
    checkImage(input.rest(), Zenth::QuadChar::kType_Unknown);
    break;
  default:
    checkEPSHeader(input.rest());
    break;
  }
  return 0;
}
