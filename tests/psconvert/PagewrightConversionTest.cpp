// Converts the fixtures through the real Pagewright.xpc with pagewright-convert and compares the
// PDF with what Ghostscript's own command line makes of the same input: qpdf checks the file,
// pdfinfo the pages and their sizes, pdftotext the text.
#include "PagewrightTestSupport.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace {

using namespace tbx_test;

const std::string kConverter = std::string(TBX_BUILD_DIR) + "/bin/pagewright-convert";

// The page count and every page's size as pdfinfo prints them.
std::string pagesAndSizes(const std::filesystem::path &pdf) {
  PeerResult info = runPeer({"pdfinfo", "-f", "1", "-l", "1000", pdf.string()});
  EXPECT_EQ(info.exitCode, 0) << info.errors;
  std::string summary;
  std::regex wanted(R"(^(Pages:.*|Page +\d+ size:.*)$)");
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, wanted))
      summary += line + "\n";
  return summary;
}

std::string textOf(const std::filesystem::path &pdf) {
  PeerResult text = runPeer({"pdftotext", "-layout", pdf.string(), "-"});
  EXPECT_EQ(text.exitCode, 0) << text.errors;
  return text.output;
}

class PagewrightConversionTest : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    for (const char *peer : {"gs", "pdfinfo", "pdftotext", "qpdf"})
      if (!havePeer(peer))
        GTEST_SKIP() << peer << " is not installed";
  }
  PagewrightScratch scratch;
};

TEST_P(PagewrightConversionTest, MatchesGhostscriptsOwnConversion) {
  const std::string name = GetParam();
  const bool encapsulated = name.ends_with(".eps");
  auto ours = scratch.root() / "ours.pdf";
  auto reference = scratch.root() / "reference.pdf";

  PeerResult converted = runPeer({kConverter, fixture(name).string(), ours.string()});
  ASSERT_EQ(converted.exitCode, 0) << converted.errors;
  EXPECT_EQ(converted.output + converted.errors, "");

  std::vector<std::string> command = {"gs",
                                      "-q",
                                      "-dSAFER",
                                      "-dBATCH",
                                      "-dNOPAUSE",
                                      "-sDEVICE=pdfwrite",
                                      "-sOutputFile=" + reference.string()};
  if (encapsulated)
    command.push_back("-dEPSCrop");
  command.push_back(fixture(name).string());
  PeerResult gs = runPeer(command);
  ASSERT_EQ(gs.exitCode, 0) << gs.errors;

  PeerResult check = runPeer({"qpdf", "--check", ours.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_EQ(pagesAndSizes(ours), pagesAndSizes(reference));
  EXPECT_EQ(textOf(ours), textOf(reference));
  EXPECT_FALSE(textOf(ours).empty());
  if (encapsulated) {
    EXPECT_NE(pagesAndSizes(ours).find("Page    1 size:  200 x 100 pts"), std::string::npos)
        << pagesAndSizes(ours);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PagewrightConversionTest,
                         ::testing::Values("page.ps", "two-pages.ps", "box.eps"),
                         [](const auto &info) {
                           std::string name = info.param;
                           for (char &character : name)
                             if (!std::isalnum(static_cast<unsigned char>(character)))
                               character = '_';
                           return name;
                         });

// Each failure is reported at once: the time limit lies far beyond the test's own bound (which
// `timeout` holds, so that a hang fails the test instead of stopping it), and an input that is no
// regular file is refused before a byte of it is read.
TEST(PagewrightConvertProgram, AFailedConversionSaysSoOnOneLineAtOnceAndWritesNothing) {
  PagewrightScratch scratch;
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  scratch.set("TBX_XPC_MAX_MESSAGE_BYTES", "4096");
  const auto fifo = scratch.root() / "fifo.ps";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto large = scratch.root() / "large.ps";
  writeFile(large, "%!PS\n" + std::string(5000, ' ') + "showpage\n");
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {fixture("syntax-error.ps").string(), "Pagewright did not convert " +
                                                fixture("syntax-error.ps").string() +
                                                ": the PostScript failed with an error"},
      {(scratch.root() / "missing.ps").string(), "cannot read"},
      {fifo.string(), "cannot read " + fifo.string() + ": not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
      {scratch.root().string(), "not a regular file"},
      {large.string(), large.string() + " is larger than the "},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.input);
    auto output = scratch.root() / "out.pdf";
    PeerResult result = runPeer({"timeout", "120", kConverter, example.input, output.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("pagewright-convert: ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(example.expected), std::string::npos) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(output));
    // Nothing is left beside the output either.
    for (const auto &entry : std::filesystem::directory_iterator(scratch.root()))
      EXPECT_EQ(entry.path().filename().string().rfind("out.pdf", 0), std::string::npos);
  }
  const std::vector<std::vector<std::string>> misuses = {
      {kConverter},
      {kConverter, "--timeout", fixture("page.ps").string(), "out.pdf"},
      {kConverter, "--timeout", "0", fixture("page.ps").string(), "out.pdf"},
      {kConverter, "--timeout", "soon", fixture("page.ps").string(), "out.pdf"},
  };
  for (const auto &misuse : misuses) {
    PeerResult usage = runPeer(misuse);
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.errors,
              "pagewright-convert: usage: pagewright-convert [--timeout SECONDS] IN.ps OUT.pdf\n");
  }
}

// A conversion longer than the view library's two seconds converts: the program waits as long as
// the service may work on a request, unless told to give up sooner.
TEST(PagewrightConvertProgram, ASlowConversionIsWaitedFor) {
  PagewrightScratch scratch;
  const std::string slow = fixture("three-seconds.ps").string();
  auto output = scratch.root() / "slow.pdf";
  PeerResult patient = runPeer({kConverter, slow, output.string()});
  EXPECT_EQ(patient.exitCode, 0) << patient.errors;
  EXPECT_NE(textOf(output).find("Three seconds"), std::string::npos);

  auto abandoned = scratch.root() / "abandoned.pdf";
  PeerResult impatient = runPeer({kConverter, "--timeout", "1", slow, abandoned.string()});
  EXPECT_EQ(impatient.exitCode, 1);
  EXPECT_NE(impatient.errors.find("did not convert"), std::string::npos) << impatient.errors;
  EXPECT_FALSE(std::filesystem::exists(abandoned));
}

} // namespace
