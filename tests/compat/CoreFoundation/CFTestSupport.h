// Small helpers the Core Foundation tests share.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace cf_test {

// Owns one reference and releases it at the end of the scope.
template <typename Reference> class Owned {
public:
  // Takes over a reference the caller already owns and does not retain it. Wrap results of Create
  // and Copy calls; one from a Get call would be released once too often.
  explicit Owned(Reference reference = nullptr) : reference_(reference) {}
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  ~Owned() {
    // CFRelease must not be given null, and a failed creation leaves null here.
    if (reference_)
      CFRelease(reference_);
  }
  Reference get() const { return reference_; }
  explicit operator bool() const { return reference_ != nullptr; }

private:
  Reference reference_;
};

inline CFStringRef makeString(const std::string &utf8) {
  // Gives null when the bytes are not valid UTF-8. The final false says that no byte order mark is
  // expected.
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

inline std::string utf8(CFStringRef string) {
  if (!string)
    return "<null>";
  CFIndex length = CFStringGetLength(string);
  // The maximum size leaves out the terminating null, hence the extra byte.
  CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
    return "<not UTF-8>";
  // The buffer was sized for the worst case, so it is cut at the terminator.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

inline std::u16string units(CFStringRef string) {
  std::u16string result(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)),
                        reinterpret_cast<UniChar *>(result.data()));
  return result;
}

} // namespace cf_test
