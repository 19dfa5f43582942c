// The PostScript converter's abort: it ends the conversion it finds, or the next one to start,
// at once, and is used up by it.
#include <CoreFoundation/CFData.h>
#include <CoreGraphics/CGPSConverter.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::string kEndless = "%!PS\n{ } loop\n";
const std::string kPage = "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                          "72 700 moveto (Aborted before) show showpage\n";

struct ConversionProbe {
  std::promise<void> begun;
  bool announced = false;
};

void announceBegin(void *info) {
  auto *probe = static_cast<ConversionProbe *>(info);
  if (!probe->announced) {
    probe->announced = true;
    probe->begun.set_value();
  }
}

bool convert(CGPSConverterRef converter, const std::string &program) {
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, program.data(), program.size(), nullptr);
  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(pdf);
  const bool converted = CGPSConverterConvert(converter, provider, consumer, nullptr);
  CGDataConsumerRelease(consumer);
  CGDataProviderRelease(provider);
  const bool wrote = CFDataGetLength(pdf) > 0;
  CFRelease(pdf);
  return converted && wrote;
}

TEST(CGPSConverter, AnAbortEndsTheConversionItFindsOrTheNextOne) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // Far beyond the test: only the abort can end the endless program soon.
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  ConversionProbe probe;
  CGPSConverterCallbacks callbacks{};
  callbacks.beginDocument = announceBegin;
  CGPSConverterRef converter = CGPSConverterCreate(&probe, &callbacks, nullptr);
  ASSERT_NE(converter, nullptr);
  if (!convert(converter, kPage))
    GTEST_SKIP() << "Ghostscript's library is not installed";

  probe.announced = false;
  probe.begun = std::promise<void>();
  auto endless = std::async(std::launch::async, [&] { return convert(converter, kEndless); });
  probe.begun.get_future().wait();
  CGPSConverterAbort(converter);
  ASSERT_EQ(endless.wait_for(60s), std::future_status::ready) << "the abort did not end it";
  EXPECT_FALSE(endless.get());
  EXPECT_TRUE(convert(converter, kPage)) << "the abort was used up";

  // Made between conversions, it ends the next one, and only that one.
  EXPECT_FALSE(CGPSConverterAbort(converter));
  EXPECT_FALSE(convert(converter, kPage));
  EXPECT_TRUE(convert(converter, kPage));
  CFRelease(converter);
}

} // namespace
