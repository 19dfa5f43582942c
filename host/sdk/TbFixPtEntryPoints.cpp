// The Tb_ entry points of host numbers.
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"

#include <cmath>
#include <limits>

using namespace tbx_sdk;

namespace {

// Carries out the arithmetic, conversions and comparisons of host numbers on a long double value
// kept beside an integer precision. Each entry point wraps its work in a lambda and gives it to
// runEntryPoint or runVoidEntryPoint with its own name and the caller's error record. Inside the
// lambda, numberOf passes the handle through required and turns it into the FixPtObject behind it.
// Results are written into an object the caller supplies, and the precision plays no part in the
// calculations.
const FixPtObject &numberOf(const tbx::FixPt *number) {
  return the(required(number, "number"));
}
// Chosen for writable handles. A const handle takes the overload above, so an operand cannot be
// changed by mistake while a result can.
FixPtObject &numberOf(tbx::FixPt *number) {
  return the(required(number, "number"));
}

// Drops the fraction and clamps to the range of Integer before casting, because casting an
// out-of-range floating value to an integer is undefined. For int32_t, 3000000000 gives 2147483647
// and -2.9 gives -2.
template <typename Integer> Integer truncatedTo(long double value) {
  // NaN fails both range tests below and would reach the cast, so it is answered here as 0.
  if (std::isnan(value))
    return 0;
  long double whole = std::trunc(value);
  if (whole <= static_cast<long double>(std::numeric_limits<Integer>::min()))
    return std::numeric_limits<Integer>::min();
  // The test is >= because the int64_t maximum may round up to 2^63 where long double is no wider
  // than double; with > a value of exactly 2^63 would slip through to the cast.
  if (whole >= static_cast<long double>(std::numeric_limits<Integer>::max()))
    return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(whole);
}

} // namespace

tbx::FixPt *Tb_FixPt_Constructor1(int32_t value, int32_t precision, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // The cast is needed because braces refuse an implicit conversion from a non-constant integer
    // to a floating type.
    return handle<tbx::FixPt>(new FixPtObject{static_cast<long double>(value), precision});
  });
}

void Tb_FixPt_Delete(tbx::FixPt *number, tbx::ErrorRecord *error) {
  // Deletes through the concrete type that Tb_FixPt_Constructor1 allocated with new; the opaque
  // FixPt type must not be deleted here, as its operator delete calls back into this function.
  runVoidEntryPoint(__func__, error, [&] { delete object<FixPtObject>(number); });
}

void Tb_FixPt_AssignInt(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value = value; });
}

void Tb_FixPt_AssignInt64(tbx::FixPt *number, int64_t value, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error,
                    [&] { numberOf(number).value = static_cast<long double>(value); });
}

void Tb_FixPt_AssignDouble(tbx::FixPt *number, double value, tbx::ErrorRecord *error) {
  // Widening is exact, so the number keeps the double's binary approximation: 0.1 is stored as the
  // double nearest to 0.1.
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value = value; });
}

void Tb_FixPt_AssignFixPt(tbx::FixPt *number, const tbx::FixPt *source, tbx::ErrorRecord *error) {
  // Copies the value field alone instead of the whole object, which keeps the receiver's
  // precision.
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value = numberOf(source).value; });
}

int32_t Tb_FixPt_GetPrecision(const tbx::FixPt *number, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return numberOf(number).precision; });
}

void Tb_FixPt_SetPrecision(tbx::FixPt *number, int32_t precision, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).precision = precision; });
}

int32_t Tb_FixPt_AsLong(const tbx::FixPt *number, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return truncatedTo<int32_t>(numberOf(number).value); });
}

int64_t Tb_FixPt_AsLong64(const tbx::FixPt *number, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return truncatedTo<int64_t>(numberOf(number).value); });
}

double Tb_FixPt_AsFloat(const tbx::FixPt *number, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return static_cast<double>(numberOf(number).value); });
}

bool Tb_FixPt_AsBool(const tbx::FixPt *number, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return numberOf(number).value != 0; });
}

void Tb_FixPt_Increment(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value += value; });
}

void Tb_FixPt_Decrement(tbx::FixPt *number, int32_t value, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value -= value; });
}

void Tb_FixPt_Negate(tbx::FixPt *number, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { numberOf(number).value = -numberOf(number).value; });
}

void Tb_FixPt_Add(const tbx::FixPt *number, const tbx::FixPt *operand, tbx::FixPt *result,
                  tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Both operands are read before the store, which is what lets result be one of them: 1.5 plus
    // 2 written back into the first leaves 3.5 there.
    numberOf(result).value = numberOf(number).value + numberOf(operand).value;
  });
}

void Tb_FixPt_Subtract(const tbx::FixPt *number, const tbx::FixPt *operand, tbx::FixPt *result,
                       tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    numberOf(result).value = numberOf(number).value - numberOf(operand).value;
  });
}

void Tb_FixPt_Multiply(const tbx::FixPt *number, const tbx::FixPt *operand, tbx::FixPt *result,
                       tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    numberOf(result).value = numberOf(number).value * numberOf(operand).value;
  });
}

tbx::errcode Tb_FixPt_Divide(const tbx::FixPt *number, const tbx::FixPt *operand,
                             tbx::FixPt *result, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&]() -> tbx::errcode {
    // The divisor is read and tested before anything is written. On zero the lambda returns
    // without touching result; otherwise the copy keeps the division right when result is also the
    // operand.
    long double divisor = numberOf(operand).value;
    if (divisor == 0)
      return tbx::kErrorDivideByZero;
    numberOf(result).value = numberOf(number).value / divisor;
    return tbx::kErrorNone;
  });
}

bool Tb_FixPt_operatorEQ(const tbx::FixPt *number, const tbx::FixPt *other,
                         tbx::ErrorRecord *error) {
  // Exact comparison without a tolerance: numbers assigned the doubles 0.1 and 0.2 add up to
  // something unequal to a number assigned 0.3.
  return runEntryPoint(__func__, error,
                       [&] { return numberOf(number).value == numberOf(other).value; });
}

bool Tb_FixPt_operatorLT(const tbx::FixPt *number, const tbx::FixPt *other,
                         tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return numberOf(number).value < numberOf(other).value; });
}

bool Tb_FixPt_operatorGT(const tbx::FixPt *number, const tbx::FixPt *other,
                         tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return numberOf(number).value > numberOf(other).value; });
}
