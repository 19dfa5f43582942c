// EPS pictures through Pagewright: the real service against Ghostscript and pdfinfo, and test
// services of Pagewright's name that show what reaches the service and how slow, failing and late
// answers end: retried once, null within two waits, and a late answer never appended.
#include "views/graphics/EPSImport.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include "tests/support/PdfFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

using Zenth::QuadChar;

// A picture whose bounding box is 144 x 72 points, away from the origin; the comment makes the
// bytes of each test its own, so that no test finds another's representation.
std::string epsOf(const std::string &comment) {
  // The box runs from 10 to 154 and from 20 to 92, hence 144 x 72. The red rectangle fills exactly
  // that, with a blue one inside it.
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 154 92\n%% " + comment +
         "\n1 0 0 setrgbcolor 10 20 144 72 rectfill\n0 0 1 setrgbcolor 40 40 30 20 rectfill\n"
         "showpage\n%%EOF\n";
}

void appendWord(std::string &bytes, std::uint32_t word) {
  // Lowest byte first, whatever the machine's own order: 0xC6D3D0C5 becomes C5 D0 D3 C6.
  for (int shift = 0; shift < 32; shift += 8)
    bytes += static_cast<char>(word >> shift);
}

// A DOS EPS binary: the 30-byte header, the PostScript section, then the preview.
std::string dosEps(const std::string &postScript, const std::string &preview) {
  std::string bytes;
  appendWord(bytes, 0xC6D3D0C5);
  // The PostScript starts right behind the header, which is seven words of 4 bytes and a checksum
  // of 2, together 30.
  appendWord(bytes, 30);
  appendWord(bytes, static_cast<std::uint32_t>(postScript.size()));
  // Offset and length of a metafile preview, both zero because there is none; the TIFF preview has
  // the next pair.
  appendWord(bytes, 0);
  appendWord(bytes, 0);
  appendWord(bytes, static_cast<std::uint32_t>(30 + postScript.size()));
  appendWord(bytes, static_cast<std::uint32_t>(preview.size()));
  // This checksum value tells readers to ignore the checksum.
  bytes += "\xff\xff";
  return bytes + postScript + preview;
}

// A small TIFF preview written by PIL.
std::string tiffPreview(const fs::path &folder) {
  const fs::path file = folder / "preview.tif";
  const tbx_test::PeerResult pil = tbx_test::runPython(
      "import sys\nfrom PIL import Image\nImage.new('RGB', (12, 6), (9, 99, 199)).save("
      "sys.stdin.read())\n",
      file.string());
  // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function that
  // returns a string.
  EXPECT_EQ(pil.exitCode, 0) << pil.errors;
  return tbx_test::readFile(file);
}

// A private runtime folder, services that end soon after their last connection, and the services
// folder given.
class ServiceScratch : public tbx_test::ScratchEnvironment {
public:
  // The runtime folder has to exist with access for its owner alone before XDG_RUNTIME_DIR names
  // it, as the XDG rules ask.
  explicit ServiceScratch(const std::string &services) : ScratchEnvironment("UTC") {
    fs::create_directories(root() / "runtime");
    chmod((root() / "runtime").c_str(), 0700);
    set("XDG_RUNTIME_DIR", (root() / "runtime").string());
    set("TBX_XPC_SERVICES_DIR", std::string(TBX_BUILD_DIR) + "/" + services);
    set("TBX_XPC_IDLE_EXIT_SECONDS", "2");
  }
};

// A scratch whose Pagewright is the test service, answering with a one-page PDF of 300 x 200.
class TestServiceScratch : public ServiceScratch {
public:
  explicit TestServiceScratch(const std::string &mode) : ServiceScratch("tests/eps-services") {
    // The sizes tell the answers apart: 300 x 200 for this one, 50 x 40 for the late one, and
    // neither is the 144 x 72 of the picture sent.
    tbx_test::writeFile(pdfFile(), tbx_test::pdfOf({{"0 0 300 200", "", "0 0 1 rg 0 0 9 9 re f"}}));
    tbx_test::writeFile(latePdfFile(),
                        tbx_test::pdfOf({{"0 0 50 40", "", "1 0 0 rg 0 0 9 9 re f"}}));
    set("TBX_TEST_EPS_MODE", mode);
    set("TBX_TEST_EPS_PDF", pdfFile().string());
    set("TBX_TEST_EPS_LATE_PDF", latePdfFile().string());
    set("TBX_TEST_EPS_RECORD", (root() / "received.ps").string());
    set("TBX_TEST_EPS_COUNT", (root() / "requests").string());
  }
  fs::path pdfFile() const { return root() / "answer.pdf"; }
  fs::path latePdfFile() const { return root() / "late.pdf"; }
  // A missing file counts as no request at all, which lets a test prove that the service was not
  // asked.
  int requests() const {
    return fs::exists(root() / "requests") ? std::stoi(tbx_test::readFile(root() / "requests")) : 0;
  }
  std::string received() const { return tbx_test::readFile(root() / "received.ps"); }
};

std::unique_ptr<CGImagePT> epsImage(const std::string &bytes) {
  return std::unique_ptr<CGImagePT>(
      CGImagePT::CreateFromEncodedRawBits(bytes.data(), bytes.size(), QuadChar::kType_EPS));
}

void flush() {
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

} // namespace

TEST(EPSImport, TheRealServiceGivesThePageGhostscriptsEPSCropGives) {
  ServiceScratch scratch("libexec");
  const std::string eps = epsOf("real service");
  const fs::path input = scratch.root() / "picture.eps", output = scratch.root() / "picture.pdf";
  tbx_test::writeFile(input, eps);
  // EPSCrop makes the page as large as the bounding box, so Ghostscript's page is an independent
  // measure for the service's.
  const tbx_test::PeerResult gs =
      tbx_test::runPeer({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-dEPSCrop", "-o", output.string(), input.string()});
  ASSERT_EQ(gs.exitCode, 0) << gs.errors;
  const tbx_test::PeerResult info = tbx_test::runPeer({"pdfinfo", output.string()});
  std::smatch size;
  // Asserted, because the two captured numbers are converted below and would be empty without a
  // match.
  ASSERT_TRUE(
      std::regex_search(info.output, size, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)")))
      << info.output;

  // The same picture bare and inside a DOS binary. The second has a comment of its own, so it
  // cannot be answered from the representation of the first, yet its box and so its expected size
  // are the same.
  for (const std::string &bytes :
       {eps, dosEps(epsOf("real service, DOS header"), tiffPreview(scratch.root()))}) {
    const std::unique_ptr<CGImagePT> image = epsImage(bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->UsesImageModeRendering()) << "held as a PDF document";
    EXPECT_NEAR(image->PixelSize().width.Value(), std::stod(size[1]), 0.5);
    EXPECT_NEAR(image->PixelSize().height.Value(), std::stod(size[2]), 0.5);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image->GetEncodedBytes()), 5), "%PDF-")
        << "the encoded bytes are the PDF it became";
  }
  flush();
}

TEST(EPSImport, OnlyThePostScriptSectionReachesTheService) {
  TestServiceScratch scratch("");
  const std::string postScript = epsOf("section only");
  const std::unique_ptr<CGImagePT> image =
      epsImage(dosEps(postScript, tiffPreview(scratch.root())));
  ASSERT_NE(image, nullptr);
  // Compared whole, so a byte of the header or of the preview would show.
  EXPECT_EQ(scratch.received(), postScript);
  EXPECT_EQ(scratch.requests(), 1);
  // The size comes from the PDF the service returned and not from the bounding box in the
  // PostScript.
  EXPECT_EQ(image->PixelSize().width.Value(), 300);
  EXPECT_EQ(image->PixelSize().height.Value(), 200);
  flush();
}

TEST(EPSImport, AHeaderPointingBeyondTheDataGivesNothingAndNoRequest) {
  TestServiceScratch scratch("");
  std::string beyond = dosEps(epsOf("beyond"), "");
  // The header still gives the full length, so the PostScript section now claims to end 10 bytes
  // beyond the data.
  beyond.resize(beyond.size() - 10);
  EXPECT_EQ(epsImage(beyond), nullptr);
  // The length is passed explicitly because the literal contains a zero byte. Six bytes hold the
  // signature and only half of the first offset.
  EXPECT_EQ(epsImage(std::string("\xc5\xd0\xd3\xc6\x1e\x00", 6)), nullptr) << "cut in the header";
  EXPECT_EQ(scratch.requests(), 0);
}

TEST(EPSImport, AnAnswerAfterBothWaitsGivesNothingWithinThem) {
  TestServiceScratch scratch("slow");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(epsImage(epsOf("slow")), nullptr);
  // Both waits together have to fit into this limit, so a caller is held up for a bounded time
  // even when no answer comes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(scratch.requests(), 2) << "tried twice";
}

TEST(EPSImport, AFirstAttemptThatFailsIsTriedAgain) {
  TestServiceScratch scratch("fail-first");
  const std::unique_ptr<CGImagePT> image = epsImage(epsOf("fail first"));
  ASSERT_NE(image, nullptr);
  // The failed attempt and the successful one are both counted, and the caller sees nothing of the
  // first but the time it took.
  EXPECT_EQ(scratch.requests(), 2);
  EXPECT_EQ(image->PixelSize().width.Value(), 300);
  flush();
}

TEST(EPSImport, AnAnswerAfterTheWaitIsNeverAppended) {
  // The first answer arrives after its wait has ended, when the second attempt may already be
  // collecting its own bytes.
  TestServiceScratch scratch("late-first");
  const std::unique_ptr<CGImagePT> image = epsImage(epsOf("late first"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(scratch.requests(), 2);
  // The whole data is compared, not just its start: late bytes added behind a good PDF would leave
  // the beginning unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(image->GetEncodedBytes()),
                        image->GetEncodedByteLength()),
            tbx_test::readFile(scratch.pdfFile()))
      << "exactly the second answer's bytes";
  flush();
}
