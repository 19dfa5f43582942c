// What the Core Text tests share: owned references, attributed strings with colours, and a
// scratch environment that names the default font.
#pragma once

#include <CoreText/CoreText.h>

#include "tests/support/ScratchEnvironment.h"
#include "tests/support/TestFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace coretext_test {

// Owns one reference and releases it at the end of the scope.
template <typename Reference> class Owned {
public:
  explicit Owned(Reference reference = nullptr) : reference_(reference) {}
  Owned(Owned &&other) noexcept : reference_(std::exchange(other.reference_, nullptr)) {}
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  ~Owned() {
    if (reference_)
      CFRelease(reference_);
  }
  Reference get() const { return reference_; }
  explicit operator bool() const { return reference_ != nullptr; }

private:
  Reference reference_;
};

inline Owned<CFStringRef> string(const std::string &utf8) {
  return Owned<CFStringRef>(
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                              static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

inline std::string utf8(CFStringRef text) {
  const CFIndex length = CFStringGetLength(text);
  std::string bytes(static_cast<size_t>(length) * 4 + 1, '\0');
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()),
                   &used);
  bytes.resize(static_cast<size_t>(used));
  return bytes;
}

struct Piece {
  std::string text;
  // Red, green, blue, alpha; no colour attribute when empty.
  std::vector<CGFloat> color;
};

// An attributed string of the pieces, each with its colour.
inline Owned<CFAttributedStringRef> attributed(const std::vector<Piece> &pieces) {
  CFMutableAttributedStringRef result = CFAttributedStringCreateMutable(nullptr, 0);
  for (const Piece &piece : pieces) {
    const CFIndex start = CFAttributedStringGetLength(result);
    Owned<CFStringRef> text = string(piece.text);
    CFAttributedStringReplaceString(result, CFRangeMake(start, 0), text.get());
    const CFIndex length = CFAttributedStringGetLength(result) - start;
    if (!piece.color.empty()) {
      Owned<CGColorRef> color(
          CGColorCreateGenericRGB(piece.color[0], piece.color[1], piece.color[2], piece.color[3]));
      CFAttributedStringSetAttribute(result, CFRangeMake(start, length),
                                     kCTForegroundColorAttributeName, color.get());
    } else {
      CFAttributedStringSetAttribute(result, CFRangeMake(start, length),
                                     kCTForegroundColorAttributeName, nullptr);
    }
  }
  return Owned<CFAttributedStringRef>(result);
}

inline Owned<CFAttributedStringRef> attributed(const std::string &text) {
  return attributed(std::vector<Piece>{{text, {}}});
}

// A scratch environment whose default font is the family at the size.
class FontTest : public ::testing::Test {
protected:
  void useFont(const std::string &family, double size) {
    char setting[64];
    std::snprintf(setting, sizeof setting, " %g", size);
    scratch_.set("TBX_CORE_TEXT_FONT", family + setting);
  }

  static void SetUpTestSuite() { tbx_test::useTestFonts(); }

  tbx_test::ScratchEnvironment scratch_;
};

} // namespace coretext_test
