// The e-mail plug-in's UTF-8 decoder against ICU's: the same text for valid UTF-8, and for
// damaged UTF-8 every ASCII character kept in place (a broken sequence never swallows the
// character after it). The counting pass must agree with the writing pass, and the file
// plug-in's UTF-8 check must pass what ICU accepts. The host's decoder, which takes sixteen bytes
// a step where it can, must decode valid UTF-8 as ICU does, and any bytes as it decodes them in
// pieces too short for a step.
#include "fileplugin/core/TextFromBytes.h"
#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

#include "mailplugin/text/StrCat.h"

#include <unicode/ustring.h>

#include <algorithm>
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

std::u16string hostDecode(const uint8_t *bytes, size_t length) {
  tbx::TextUniquePtr text;
  text->AssignWithLength(reinterpret_cast<const char *>(bytes), static_cast<uint32_t>(length),
                         tbx::kEncodingUTF8);
  std::u16string units(text->GetSize(), u'\0');
  if (!units.empty())
    text->GetUnicode(reinterpret_cast<uint16_t *>(units.data()), 0, text->GetSize());
  return units;
}

// The host's decoding in pieces of at most seventeen bytes, each cut before a byte that is not a
// continuation byte, or after a run of more continuation bytes than any sequence holds: no
// sequence, whole or broken, reaches across such a cut, so the pieces decode as the whole does.
std::u16string hostDecodeInPieces(const uint8_t *bytes, size_t length) {
  constexpr size_t kLongestPiece = 17;
  std::u16string units;
  for (size_t from = 0; from < length;) {
    size_t to = std::min(length, from + kLongestPiece);
    size_t cut = to;
    while (cut < length && cut > from && (bytes[cut] & 0xC0) == 0x80)
      --cut;
    if (cut > from)
      to = cut;
    units += hostDecode(bytes + from, to - from);
    from = to;
  }
  return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x10000000)
    return 0;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::u16string hostText = hostDecode(data, size);
  if (hostText != hostDecodeInPieces(data, size))
    fail("the host decodes UTF-8 otherwise whole than in short pieces");
  for (bool keepInvalidBytes : {false, true}) {
    const ucstring decoded = ucstringFromUTF8String(bytes, keepInvalidBytes);
    if (_ucstringDecodeUTF8(bytes.data(), bytes.size(), keepInvalidBytes, nullptr) !=
        decoded.size())
      fail("the counting pass and the writing pass disagree");
    std::u16string reference;
    if (icuDecode(bytes, &reference)) {
      if (asUTF16(decoded) != reference)
        fail("valid UTF-8 decodes otherwise than ICU decodes it");
      if (hostText != reference)
        fail("the host decodes valid UTF-8 otherwise than ICU decodes it");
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
