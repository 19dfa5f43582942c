// The client library's one request to the real Pagewright.xpc, as libPictor's EPS import and
// pagewright-convert make it: a conversion, a failure the service answers with its reason, and a
// service that cannot be reached. The wait lies far beyond what any answer needs, so that only an
// answer can end a failure before it.
#include "PagewrightTestSupport.h"

#include "psconvert/client/ServiceConversion.h"

#include <gtest/gtest.h>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;
using Kind = ServiceConversionFailure::Kind;

TEST(ServiceConversion, ConvertsOrSaysWhyNotBeforeTheWaitEnds) {
  PagewrightScratch scratch;
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  const std::filesystem::path noServices = scratch.root() / "no-services";
  std::filesystem::create_directories(noServices);
  const struct {
    const char *what;
    std::string program;
    std::string services;
    bool converts;
    Kind kind;
    const char *text;
  } cases[] = {
      {"valid EPS", readFile(fixture("box.eps")), "", true, Kind::refused, ""},
      {"a syntax error", readFile(fixture("syntax-error.ps")), "", false, Kind::refused,
       "the PostScript failed with an error"},
      {"no service", readFile(fixture("box.eps")), noServices.string(), false,
       Kind::connectionEnded, ""},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.what);
    if (!example.services.empty()) {
      // A runtime folder of its own, where no instance of the service runs yet.
      const std::filesystem::path runtime = scratch.root() / "runtime-without-services";
      std::filesystem::create_directories(runtime);
      chmod(runtime.c_str(), 0700);
      scratch.set("XDG_RUNTIME_DIR", runtime.string());
      scratch.set("TBX_XPC_SERVICES_DIR", example.services);
    }
    CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
    ServiceConversionFailure failure{Kind::timedOut, "unset"};
    const bool converted =
        convertPostScriptThroughService(reinterpret_cast<const UInt8 *>(example.program.data()),
                                        example.program.size(), pdf, 600s, &failure);
    EXPECT_EQ(converted, example.converts);
    if (converted) {
      ASSERT_GT(CFDataGetLength(pdf), 5);
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(pdf)), 5), "%PDF-");
    } else {
      EXPECT_EQ(CFDataGetLength(pdf), 0);
      EXPECT_EQ(failure.kind, example.kind);
      EXPECT_EQ(failure.text, example.text);
    }
    CFRelease(pdf);
  }
}

// The largest program is exactly what the service's largest message carries: one of that size
// converts, one a byte longer is more than the service reads.
TEST(ServiceConversion, TheLargestProgramIsTheLargestTheServiceTakes) {
  PagewrightScratch scratch;
  scratch.set("TBX_XPC_MAX_MESSAGE_BYTES", "100000");
  const size_t largest = largestServiceProgram();
  ASSERT_GT(largest, 100000u - 100);
  const std::string page = readFile(fixture("page.ps"));
  for (const size_t size : {largest, largest + 1}) {
    SCOPED_TRACE(size);
    // A comment line of spaces fills the program up to the size.
    std::string program = page + "%" + std::string(size - page.size() - 2, ' ') + "\n";
    ASSERT_EQ(program.size(), size);
    CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
    ServiceConversionFailure failure;
    EXPECT_EQ(convertPostScriptThroughService(reinterpret_cast<const UInt8 *>(program.data()),
                                              program.size(), pdf, 600s, &failure),
              size == largest);
    if (size > largest) {
      EXPECT_EQ(failure.kind, Kind::connectionEnded);
    }
    CFRelease(pdf);
  }
}

} // namespace
