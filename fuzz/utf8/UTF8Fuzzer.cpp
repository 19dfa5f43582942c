// The e-mail plug-in's UTF-8 decoder against ICU's: the same text for valid UTF-8, and for
// damaged UTF-8 every ASCII character kept in place (a broken sequence never swallows the
// character after it). The counting pass must agree with the writing pass, and the file
// plug-in's UTF-8 check must pass what ICU accepts.
#include "fileplugin/core/TextFromBytes.h"
#include "mailplugin/text/ucstring.h"

#include "mailplugin/text/StrCat.h"

#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char *what) {
  std::fprintf(stderr, "utf8: %s\n", what);
  std::abort();
}

// ICU's reading, or nothing when ICU finds the bytes are not UTF-8.
bool icuDecode(const std::string &bytes, std::u16string *text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  text->resize(static_cast<size_t>(length));
  status = U_ZERO_ERROR;
  u_strFromUTF8(text->data(), length, &length, bytes.data(), static_cast<int32_t>(bytes.size()),
                &status);
  return U_SUCCESS(status);
}

std::u16string asUTF16(const ucstring &text) {
  return std::u16string(text.begin(), text.end());
}

std::string asciiOf(const std::string &bytes) {
  std::string ascii;
  for (char byte : bytes)
    if (static_cast<unsigned char>(byte) < 0x80 && byte != '?')
      ascii += byte;
  return ascii;
}

std::string asciiOf(const ucstring &text) {
  std::string ascii;
  for (unichar unit : text)
    if (unit < 0x80 && unit != '?')
      ascii += static_cast<char>(unit);
  return ascii;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x10000000)
    return 0;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (bool keepInvalidBytes : {false, true}) {
    const ucstring decoded = ucstringFromUTF8String(bytes, keepInvalidBytes);
    if (_ucstringDecodeUTF8(bytes.data(), bytes.size(), keepInvalidBytes, nullptr) !=
        decoded.size())
      fail("the counting pass and the writing pass disagree");
    std::u16string reference;
    if (icuDecode(bytes, &reference)) {
      if (asUTF16(decoded) != reference)
        fail("valid UTF-8 decodes otherwise than ICU decodes it");
      if (ucstringToUTF8String(decoded) != bytes)
        fail("valid UTF-8 does not come back from its decoding");
      if (!varnel::passesUtf8Check(data, size))
        fail("the file plug-in's check refuses valid UTF-8");
    } else if (!keepInvalidBytes && asciiOf(decoded) != asciiOf(bytes)) {
      fail("damaged UTF-8 loses or gains an ASCII character");
    }
  }
  return 0;
}
