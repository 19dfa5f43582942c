// Four-character codes (stream types, plug-in ids) and locales.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
// Lets plug-in code hold four-character codes and locales as opaque SDK objects. The flat
// functions do the work on pointers and report through an ErrorRecord; the two inline classes wrap
// them with operators and getters by way of detail::checked. Objects come from the constructor
// functions and go back through the delete functions, which the classes' own operator delete
// calls.
class QuadChar;
class Locale;
} // namespace tbx

TBX_API tbx::QuadChar *Tb_QuadChar_Constructor1(tbx::ErrorRecord *error);
TBX_API tbx::QuadChar *Tb_QuadChar_Constructor2(char c0, char c1, char c2, char c3,
                                                tbx::ErrorRecord *error);
TBX_API void Tb_QuadChar_Delete(tbx::QuadChar *code, tbx::ErrorRecord *error);
TBX_API void Tb_QuadChar_operatorAS(tbx::QuadChar *code, const tbx::QuadChar *source,
                                    tbx::ErrorRecord *error);
// Character 0 to 3, in reading order; any other index fails.
TBX_API uint8_t Tb_QuadChar_operatorAR(const tbx::QuadChar *code, int32_t index,
                                       tbx::ErrorRecord *error);
TBX_API bool Tb_QuadChar_operatorEQ(const tbx::QuadChar *code, const tbx::QuadChar *other,
                                    tbx::ErrorRecord *error);
// The code as a 32-bit number whose high byte is character 0.
TBX_API uint32_t Tb_QuadChar_GetMacType(const tbx::QuadChar *code, tbx::ErrorRecord *error);
// The inverse of Tb_QuadChar_GetMacType: 0x41424344 stands for the characters A, B, C, D in that
// order.
TBX_API void Tb_QuadChar_SetMacType(tbx::QuadChar *code, uint32_t type, tbx::ErrorRecord *error);

// Locale kinds: 1 is the current locale of the host.
TBX_API tbx::Locale *Tb_Locale_Constructor1(int32_t kind, tbx::ErrorRecord *error);
TBX_API void Tb_Locale_Delete(tbx::Locale *locale, tbx::ErrorRecord *error);
TBX_API void Tb_Locale_operatorAS(tbx::Locale *locale, const tbx::Locale *source,
                                  tbx::ErrorRecord *error);
TBX_API int32_t Tb_Locale_GetKind(const tbx::Locale *locale, tbx::ErrorRecord *error);

namespace tbx {

class QuadChar {
public:
  // Deleted because the class has no storage of its own; QuadCharUniquePtr obtains an object from
  // the SDK.
  QuadChar() = delete;
  QuadChar(const QuadChar &) = delete;
  QuadChar &operator=(const QuadChar &source) {
    detail::checked([&](ErrorRecord &e) { Tb_QuadChar_operatorAS(this, &source, &e); });
    return *this;
  }
  // Replaces the global delete for this class, so the memory is freed by the side that allocated
  // it.
  static void operator delete(void *code) {
    ErrorRecord ignored; // deleting never raises
    Tb_QuadChar_Delete(static_cast<QuadChar *>(code), &ignored);
  }

  // Answers an unsigned byte, so compare it with care against a plain char: where char is signed,
  // a character above 127 is negative there and 128 to 255 here.
  uint8_t operator[](int32_t index) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_QuadChar_operatorAR(this, index, &e); });
  }
  bool operator==(const QuadChar &other) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_QuadChar_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const QuadChar &other) const { return !(*this == other); }
  uint32_t GetMacType() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_QuadChar_GetMacType(this, &e); });
  }
  void SetMacType(uint32_t type) {
    detail::checked([&](ErrorRecord &e) { Tb_QuadChar_SetMacType(this, type, &e); });
  }
};

// Follows the same pattern as QuadChar: no data, no public construction, and deletion through the
// SDK.
class Locale {
public:
  // An unscoped enum on int32_t, so kCurrent converts by itself to the int32_t that
  // Tb_Locale_Constructor1 and LocaleUniquePtr take.
  enum Kind : int32_t { kCurrent = 1 };

  Locale() = delete;
  Locale(const Locale &) = delete;
  Locale &operator=(const Locale &source) {
    detail::checked([&](ErrorRecord &e) { Tb_Locale_operatorAS(this, &source, &e); });
    return *this;
  }
  static void operator delete(void *locale) {
    ErrorRecord ignored; // deleting never raises
    Tb_Locale_Delete(static_cast<Locale *>(locale), &ignored);
  }
  int32_t GetKind() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Locale_GetKind(this, &e); });
  }
};

} // namespace tbx
