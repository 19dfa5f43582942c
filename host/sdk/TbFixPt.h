// Host numbers: signed decimal numbers with a precision (the digits kept after the point).
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
// Gives plug-in code a number type whose storage stays behind the SDK: flat Tb_FixPt_ functions
// take an opaque pointer and an ErrorRecord, and the inline class below wraps them as methods and
// operators. A call on the class goes through detail::checked, which supplies the ErrorRecord and
// hands back the function's answer. A number starts at Tb_FixPt_Constructor1 and ends at
// Tb_FixPt_Delete, reached by an ordinary delete expression. Arithmetic writes into a result
// number that the caller made beforehand, so no operation here creates a number.
class FixPt;
}

// The caller owns the returned number and must end it with Tb_FixPt_Delete, or with delete once
// the class is complete.
TBX_API tbx::FixPt *Tb_FixPt_Constructor1(int32_t value, int32_t precision,
                                          tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_Delete(tbx::FixPt *number, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_AssignInt(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_AssignInt64(tbx::FixPt *number, int64_t value, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_AssignDouble(tbx::FixPt *number, double value, tbx::ErrorRecord *error);
// Copies the value; the precision stays the receiver's.
TBX_API void Tb_FixPt_AssignFixPt(tbx::FixPt *number, const tbx::FixPt *source,
                                  tbx::ErrorRecord *error);
TBX_API int32_t Tb_FixPt_GetPrecision(const tbx::FixPt *number, tbx::ErrorRecord *error);
// Changes the stored precision and leaves the value as it is.
TBX_API void Tb_FixPt_SetPrecision(tbx::FixPt *number, int32_t precision, tbx::ErrorRecord *error);
// Whole part, truncated toward zero and clamped to the 32-bit range.
TBX_API int32_t Tb_FixPt_AsLong(const tbx::FixPt *number, tbx::ErrorRecord *error);
// Whole part, truncated toward zero and clamped to the 64-bit range.
TBX_API int64_t Tb_FixPt_AsLong64(const tbx::FixPt *number, tbx::ErrorRecord *error);
// Narrows the stored value to a double, so digits beyond a double's precision are rounded.
TBX_API double Tb_FixPt_AsFloat(const tbx::FixPt *number, tbx::ErrorRecord *error);
// True for any value other than zero, fractions included: 0.25 answers true although
// Tb_FixPt_AsLong answers 0.
TBX_API bool Tb_FixPt_AsBool(const tbx::FixPt *number, tbx::ErrorRecord *error);
// In place: number += value, number -= value, number = -number.
TBX_API void Tb_FixPt_Increment(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_Decrement(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_Negate(tbx::FixPt *number, tbx::ErrorRecord *error);
// result = number (+ - *) operand; result may be the number or the operand itself.
TBX_API void Tb_FixPt_Add(const tbx::FixPt *number, const tbx::FixPt *operand, tbx::FixPt *result,
                          tbx::ErrorRecord *error);
// The order matters: number 10 and operand 3 give 7.
TBX_API void Tb_FixPt_Subtract(const tbx::FixPt *number, const tbx::FixPt *operand,
                               tbx::FixPt *result, tbx::ErrorRecord *error);
TBX_API void Tb_FixPt_Multiply(const tbx::FixPt *number, const tbx::FixPt *operand,
                               tbx::FixPt *result, tbx::ErrorRecord *error);
// result = number / operand; answers 15 ("Can't divide by zero") and leaves the result alone.
TBX_API tbx::errcode Tb_FixPt_Divide(const tbx::FixPt *number, const tbx::FixPt *operand,
                                     tbx::FixPt *result, tbx::ErrorRecord *error);
// The three comparisons look at the values alone; 1 with precision 2 equals 1 with precision 16.
TBX_API bool Tb_FixPt_operatorEQ(const tbx::FixPt *number, const tbx::FixPt *other,
                                 tbx::ErrorRecord *error);
TBX_API bool Tb_FixPt_operatorLT(const tbx::FixPt *number, const tbx::FixPt *other,
                                 tbx::ErrorRecord *error);
TBX_API bool Tb_FixPt_operatorGT(const tbx::FixPt *number, const tbx::FixPt *other,
                                 tbx::ErrorRecord *error);

namespace tbx {

// Declares no data, because the pointer stands for an object that the entry points allocate.
// Adding a field or a virtual method here would read memory that does not have that layout.
class FixPt {
public:
  static constexpr int32_t kDefaultPrecision = 16;

  // Without constructors nobody can place a number on the stack or copy one by value;
  // FixPtUniquePtr is the usual way to make one.
  FixPt() = delete;
  FixPt(const FixPt &) = delete;
  // Assignment takes over the value but not the precision, since it goes through AssignFixPt.
  FixPt &operator=(const FixPt &source) {
    AssignFixPt(source);
    return *this;
  }
  // A delete expression on a FixPt picks this function over the global one, so the memory goes
  // back through the SDK that allocated it.
  static void operator delete(void *number) {
    ErrorRecord ignored; // deleting never raises
    Tb_FixPt_Delete(static_cast<FixPt *>(number), &ignored);
  }

  void AssignInt(int32_t value) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_AssignInt(this, value, &e); });
  }
  void AssignInt64(int64_t value) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_AssignInt64(this, value, &e); });
  }
  void AssignDouble(double value) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_AssignDouble(this, value, &e); });
  }
  void AssignFixPt(const FixPt &source) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_AssignFixPt(this, &source, &e); });
  }
  int32_t GetPrecision() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_GetPrecision(this, &e); });
  }
  void SetPrecision(int32_t precision) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_SetPrecision(this, precision, &e); });
  }
  // A value of -2.9 gives -2, not -3.
  int32_t AsLong() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_AsLong(this, &e); });
  }
  int64_t AsLong64() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_AsLong64(this, &e); });
  }
  double AsFloat() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_AsFloat(this, &e); });
  }
  bool AsBool() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_AsBool(this, &e); });
  }
  void Increment(int32_t value) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Increment(this, value, &e); });
  }
  void Decrement(int32_t value) {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Decrement(this, value, &e); });
  }
  void Negate() {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Negate(this, &e); });
  }
  // The receiver is const and the sum lands in result; a.Add(b, a) adds b to a in place.
  void Add(const FixPt &operand, FixPt &result) const {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Add(this, &operand, &result, &e); });
  }
  void Subtract(const FixPt &operand, FixPt &result) const {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Subtract(this, &operand, &result, &e); });
  }
  void Multiply(const FixPt &operand, FixPt &result) const {
    detail::checked([&](ErrorRecord &e) { Tb_FixPt_Multiply(this, &operand, &result, &e); });
  }
  // A zero divisor is reported by the returned code, so callers have to test it before they use
  // result.
  errcode Divide(const FixPt &operand, FixPt &result) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_FixPt_Divide(this, &operand, &result, &e); });
  }
  bool operator==(const FixPt &other) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const FixPt &other) const { return !(*this == other); }
  bool operator<(const FixPt &other) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_operatorLT(this, &other, &e); });
  }
  bool operator>(const FixPt &other) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_FixPt_operatorGT(this, &other, &e); });
  }
  // Built from operator> so that the entry points need just three comparisons; operator>= does the
  // same with operator<.
  bool operator<=(const FixPt &other) const { return !(*this > other); }
  bool operator>=(const FixPt &other) const { return !(*this < other); }
};

} // namespace tbx
