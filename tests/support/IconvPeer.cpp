// glibc's iconv converting texts for the tests that compare the host's encodings with it.
#include "tests/support/IconvPeer.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace tbx_test {

namespace {

// Converts between UTF-16LE and a named encoding through iconv. Iconv owns one conversion
// descriptor: the constructor throws when the pair of encodings is unknown, and the destructor
// closes it. Each function opens its own, so no shift state passes between calls. UTF-16 units are
// handed over as raw bytes, which fits a little-endian host.
class Iconv {
public:
  Iconv(const char *to, const char *from) : descriptor_(iconv_open(to, from)) {
    if (descriptor_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Iconv() { iconv_close(descriptor_); }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  iconv_t get() const { return descriptor_; }

private:
  iconv_t descriptor_;
};

} // namespace

std::string iconvEncodeEachCharacter(const char *name, std::u16string_view units) {
  Iconv converter(name, "UTF-16LE");
  std::string bytes;
  for (size_t position = 0; position < units.size();) {
    size_t length = 1;
    // A high surrogate followed by a low one is a single character of two units; any other unit
    // goes in alone.
    if (units[position] >= 0xD800 && units[position] <= 0xDBFF && position + 1 < units.size() &&
        units[position + 1] >= 0xDC00 && units[position + 1] <= 0xDFFF)
      length = 2;
    char *input = const_cast<char *>(reinterpret_cast<const char *>(units.data() + position));
    size_t inputLeft = 2 * length;
    char output[16];
    char *outputPointer = output;
    size_t outputLeft = sizeof output;
    size_t converted = iconv(converter.get(), &input, &inputLeft, &outputPointer, &outputLeft);
    // Null input makes iconv write the sequence back to the initial shift state, so each
    // character's bytes stand on their own.
    if (converted != static_cast<size_t>(-1))
      converted = iconv(converter.get(), nullptr, nullptr, &outputPointer, &outputLeft);
    // A positive result counts characters converted irreversibly, which are treated like missing
    // ones.
    if (converted == static_cast<size_t>(-1) || converted > 0) {
      bytes += '?';
      // Resets the shift state, so that a failed character cannot affect the next.
      iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    } else {
      bytes.append(output, outputPointer);
    }
    position += length;
  }
  return bytes;
}

std::u16string iconvDecode(const char *name, std::string_view bytes) {
  Iconv converter("UTF-16LE", name);
  std::u16string units;
  char16_t buffer[64];
  char *input = const_cast<char *>(bytes.data());
  size_t inputLeft = bytes.size();
  auto append = [&](char *end) {
    units.append(buffer, static_cast<size_t>(end - reinterpret_cast<char *>(buffer)) / 2);
  };
  // Writes out a character the converter may still hold back, and resets its state.
  auto flush = [&] {
    char *output = reinterpret_cast<char *>(buffer);
    size_t outputLeft = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &output, &outputLeft);
    append(output);
  };
  while (inputLeft > 0) {
    char *output = reinterpret_cast<char *>(buffer);
    size_t outputLeft = sizeof buffer;
    const size_t converted = iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
    // errno is read before append, whose allocation could change it. A full buffer (E2BIG) needs
    // no handling: the loop goes on with an empty one.
    const int failure = converted == static_cast<size_t>(-1) ? errno : 0;
    append(output);
    if (failure == EILSEQ || failure == EINVAL) {
      // Held-back output belongs before the replacement character.
      flush();
      units += u'\uFFFD';
      ++input;
      --inputLeft;
    }
  }
  flush();
  return units;
}

} // namespace tbx_test
