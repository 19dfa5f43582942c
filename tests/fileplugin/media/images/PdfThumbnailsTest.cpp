// Thumbnails of PDF documents that cost more to draw than to store: a page of 200 inches a side
// is drawn at the thumbnail's scale, and pages past the drawing limits (a few hundred bytes that
// ask for 10^12 drawing operations, an image that needs more memory than the limit allows) give
// the error of an image that cannot be drawn, at once, while the process that asked goes on.
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/images/ImageScaling.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// A PDF of one page of the given size whose content stream is `content`, with extra objects
// (numbered from 5) the page's resources name; the cross-reference table is exact.
std::string pdfDocument(double width, double height, const std::string &content,
                        const std::string &resources = "",
                        const std::vector<std::string> &extraObjects = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
          std::to_string(height) + "] /Contents 4 0 R /Resources << " + resources + " >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const std::size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

// Twelve forms, each drawing the next one ten times: 10^12 rectangles from a few hundred bytes.
std::string pdfOfNestedForms() {
  std::vector<std::string> forms;
  for (int level = 0; level < 12; ++level) {
    std::string content = level == 11 ? "0 0 1 1 re f" : "";
    if (level < 11)
      for (int copy = 0; copy < 10; ++copy)
        content += "/F" + std::to_string(level + 1) + " Do ";
    const std::string resources = level < 11
                                      ? "/Resources << /XObject << /F" + std::to_string(level + 1) +
                                            " " + std::to_string(7 + level) + " 0 R >> >> "
                                      : "";
    forms.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources +
                    "/Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  }
  // Object 5 is unused; the forms are objects 6 to 17.
  forms.insert(forms.begin(), "<< >>");
  return pdfDocument(100, 100, "/F0 Do", "/XObject << /F0 6 0 R >>", forms);
}

// A page of 4000 points a side filled by one grey image of 4000 x 4000 samples (16 MB decoded,
// some 16 KB stored).
std::string pdfOfLargeImage() {
  const std::string samples(std::size_t{4000} * 4000, '\x80');
  uLongf packedSize = compressBound(samples.size());
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef *>(samples.data()), samples.size(), 9);
  packed.resize(packedSize);
  return pdfDocument(4000, 4000, "q 4000 0 0 4000 0 0 cm /I Do Q", "/XObject << /I 5 0 R >>",
                     {"<< /Type /XObject /Subtype /Image /Width 4000 /Height 4000 "
                      "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                      std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream"});
}

class PdfThumbnails : public ::testing::Test {
protected:
  int32_t thumbnail(const std::string &name, const std::string &pdf, uint32_t size,
                    EncodedImage *output) {
    const fs::path file = scratch_.root() / name;
    tbx_test::writeFile(file, pdf);
    ThumbnailOptions options;
    options.size = size;
    options.outputType = 2;
    CFStringRef path = CFStringCreateWithCString(nullptr, file.c_str(), kCFStringEncodingUTF8);
    const int32_t status = thumbnailFromImageFile(&options, path, output, 0.9f);
    CFRelease(path);
    return status;
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(PdfThumbnails, APageOf200InchesIsDrawnAtTheThumbnailsScale) {
  const std::string pdf = pdfDocument(14400, 7200,
                                      "1 0 0 rg 0 0 7200 7200 re f 0 0 1 rg 7200 0 "
                                      "7200 7200 re f");
  EncodedImage output;
  ASSERT_EQ(thumbnail("large.pdf", pdf, 80, &output), 0);
  EXPECT_EQ(output.width, 80);
  EXPECT_EQ(output.height, 40);
  const std::string png(reinterpret_cast<char *>(output.bytes), output.count);
  std::free(output.bytes);
  const fs::path written = scratch_.root() / "thumbnail.png";
  tbx_test::writeFile(written, png);
  const std::string samples = media_test::runTool(
      {media_test::kImageMagickConvert, written.string(), "-depth", "8", "rgb:-"});
  ASSERT_EQ(samples.size(), 80u * 40u * 3u);
  const auto at = [&](int x, int y) {
    const auto *pixel = reinterpret_cast<const unsigned char *>(samples.data()) + 3 * (y * 80 + x);
    return std::vector<int>{pixel[0], pixel[1], pixel[2]};
  };
  EXPECT_EQ(at(10, 20), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(70, 20), (std::vector<int>{0, 0, 255}));
}

// Each page is past its limit whatever the machine's speed: no machine draws 10^12 rectangles in
// five seconds (the limit is far above what opening the document takes on a busy machine), and
// no image of 64 MB fits into 4 MB.
TEST_F(PdfThumbnails, PagesPastTheDrawingLimitsAreImagesThatCannotBeDrawn) {
  scratch_.set("TBX_PDF_DRAWING_TIME_LIMIT", "5");
  EncodedImage output;
  EXPECT_EQ(thumbnail("forms.pdf", pdfOfNestedForms(), 80, &output), kNoDrawnImageError);
  EXPECT_EQ(output.bytes, nullptr);

  const std::string large = pdfOfLargeImage();
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(large.data()),
                                static_cast<CFIndex>(large.size()));
  NSRef<NSPDFImageRep *> rep = NSPDFImageRep::imageRepWithData(data);
  CFRelease(data);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->size().width, 4000);
  // At one pixel a point the page needs its image whole, as 4000 x 4000 pixels of four bytes.
  // Memory is the limit looked at here: the time limit is set far beyond what drawing the page
  // takes on a busy machine.
  scratch_.set("TBX_PDF_DRAWING_TIME_LIMIT", "600");
  scratch_.set("TBX_PDF_DRAWING_MEMORY_LIMIT_MB", "4");
  EXPECT_EQ(rep->copyCGImage(), nullptr);
  // Within the limit, the same page is drawn.
  scratch_.set("TBX_PDF_DRAWING_MEMORY_LIMIT_MB", "1024");
  CGImageRef image = rep->copyCGImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 4000u);
  CGImageRelease(image);
}

} // namespace
