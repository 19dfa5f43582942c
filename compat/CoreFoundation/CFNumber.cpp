// CFNumber and CFBoolean.
#include <CoreFoundation/CFNumber.h>

#include "CFInternal.h"

#include <cmath>
#include <cstring>
#include <limits>

// Holds a number as a long long or a double, settled when it is created, and converts it to the
// type a caller asks for. CFNumberCreate widens the input into one of the two fields;
// CFNumberGetValue narrows it again through the store helpers and tells whether the value
// survived. CFNumberCompare serves equality as well as order, so a change to it has to be matched
// in hash. The two booleans are static objects that live outside this create and release cycle.
struct __CFNumber final : CFRuntimeBase {
  CFTypeID typeID() const override { return kCFRuntimeTypeIDNumber; }
  // The cast does not check the type, so `other` must already be known to be a number.
  bool isEqual(const CFRuntimeBase &other) const override {
    return CFNumberCompare(this, static_cast<const __CFNumber *>(&other), nullptr) ==
           kCFCompareEqualTo;
  }
  // Equal numbers hash alike whatever their type: 3 and 3.0 are one dictionary key.
  CFHashCode hash() const override {
    if (!isFloat)
      return std::hash<long long>()(integerValue);
    // The bound lies just under 2^63 (about 9.22e18), so the cast to long long stays in range. 3.0
    // hashes as the integer 3, while 3.5, infinities and NaN go on to the double hash.
    if (std::trunc(floatValue) == floatValue && std::fabs(floatValue) < 9.2e18)
      return std::hash<long long>()(static_cast<long long>(floatValue));
    return std::hash<double>()(floatValue);
  }
  std::string description() const override {
    if (!isFloat)
      return std::to_string(integerValue);
    char text[32];
    // Seventeen significant digits are enough to read the same double back, at the price of 0.1
    // printing as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", floatValue);
    return text;
  }

  CFNumberType type = kCFNumberSInt64Type;
  // Tells which of the two value fields counts; the other stays 0.
  bool isFloat = false;
  long long integerValue = 0;
  double floatValue = 0;
};

struct __CFBoolean final : CFRuntimeBase {
  // The objects have static storage, so no release may ever delete them.
  explicit __CFBoolean(bool value) : value(value) { makeImmortal(); }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDBoolean; }
  std::string description() const override { return value ? "true" : "false"; }
  bool value;
};

namespace {

const __CFBoolean trueObject(true);
const __CFBoolean falseObject(false);

bool isFloatType(CFNumberType type) {
  return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type ||
         type == kCFNumberFloatType || type == kCFNumberDoubleType || type == kCFNumberCGFloatType;
}

// Stores the narrowed value even when it does not fit, and finds the loss by widening it back: 300
// as int8_t stores 44 and returns false.
template <typename Integer> bool storeInteger(long long value, void *out) {
  Integer narrowed = static_cast<Integer>(value);
  std::memcpy(out, &narrowed, sizeof narrowed);
  return static_cast<long long>(narrowed) == value;
}

// Drops the fraction and pins a value outside the range to the nearer limit. As int8_t, 3.0 stores
// 3 and returns true, 3.7 stores 3 and returns false, and 300.0 stores 127 and returns false.
template <typename Integer> bool storeFromDouble(double value, void *out) {
  double truncated = std::trunc(value);
  bool fits = truncated >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
              truncated <= static_cast<double>(std::numeric_limits<Integer>::max());
  Integer narrowed = fits ? static_cast<Integer>(truncated)
                          : (value < 0 ? std::numeric_limits<Integer>::min()
                                       : std::numeric_limits<Integer>::max());
  std::memcpy(out, &narrowed, sizeof narrowed);
  return fits && truncated == value;
}

} // namespace

const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;

CFTypeID CFNumberGetTypeID() {
  return kCFRuntimeTypeIDNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void *value) {
  if (!value)
    return nullptr;
  auto *number = new __CFNumber;
  number->type = type;
  number->isFloat = isFloatType(type);
  // The type decides how many bytes are read, so it must match what `value` points to.
  switch (type) {
  case kCFNumberSInt8Type:
  case kCFNumberCharType:
    number->integerValue = *static_cast<const int8_t *>(value);
    break;
  case kCFNumberSInt16Type:
  case kCFNumberShortType:
    number->integerValue = *static_cast<const int16_t *>(value);
    break;
  case kCFNumberSInt32Type:
  case kCFNumberIntType:
    number->integerValue = *static_cast<const int32_t *>(value);
    break;
  // Long, CFIndex and NSInteger share the 64-bit read, which relies on a platform where long has
  // 64 bits.
  case kCFNumberSInt64Type:
  case kCFNumberLongType:
  case kCFNumberLongLongType:
  case kCFNumberCFIndexType:
  case kCFNumberNSIntegerType:
    number->integerValue = *static_cast<const int64_t *>(value);
    break;
  case kCFNumberFloat32Type:
  case kCFNumberFloatType:
    number->floatValue = *static_cast<const float *>(value);
    break;
  case kCFNumberFloat64Type:
  case kCFNumberDoubleType:
  case kCFNumberCGFloatType:
    number->floatValue = *static_cast<const double *>(value);
    break;
  // An unknown type gives null, so the object already allocated is freed first.
  default:
    delete number;
    return nullptr;
  }
  return number;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  return number && number->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void *value) {
  if (!number || !value)
    return false;
  if (isFloatType(type)) {
    double source =
        number->isFloat ? number->floatValue : static_cast<double>(number->integerValue);
    if (type == kCFNumberFloat32Type || type == kCFNumberFloatType) {
      float narrowed = static_cast<float>(source);
      std::memcpy(value, &narrowed, sizeof narrowed);
      // NaN is unequal even to itself and needs its own test to count as kept. 0.1 returns false,
      // since the nearest float widens to a different double.
      return static_cast<double>(narrowed) == source || std::isnan(source);
    }
    std::memcpy(value, &source, sizeof source);
    // A double holds integers exactly up to 2^53: 9007199254740993 is stored as 9007199254740992
    // and returns false.
    return number->isFloat || static_cast<long long>(source) == number->integerValue;
  }
  switch (type) {
  case kCFNumberSInt8Type:
  case kCFNumberCharType:
    return number->isFloat ? storeFromDouble<int8_t>(number->floatValue, value)
                           : storeInteger<int8_t>(number->integerValue, value);
  case kCFNumberSInt16Type:
  case kCFNumberShortType:
    return number->isFloat ? storeFromDouble<int16_t>(number->floatValue, value)
                           : storeInteger<int16_t>(number->integerValue, value);
  case kCFNumberSInt32Type:
  case kCFNumberIntType:
    return number->isFloat ? storeFromDouble<int32_t>(number->floatValue, value)
                           : storeInteger<int32_t>(number->integerValue, value);
  case kCFNumberSInt64Type:
  case kCFNumberLongType:
  case kCFNumberLongLongType:
  case kCFNumberCFIndexType:
  case kCFNumberNSIntegerType:
    return number->isFloat ? storeFromDouble<int64_t>(number->floatValue, value)
                           : storeInteger<int64_t>(number->integerValue, value);
  // An unknown type leaves the caller's storage untouched.
  default:
    return false;
  }
}

// Null sorts before every number, and two nulls are equal.
CFComparisonResult CFNumberCompare(CFNumberRef first, CFNumberRef second, void *) {
  if (!first || !second)
    return first ? kCFCompareGreaterThan : (second ? kCFCompareLessThan : kCFCompareEqualTo);
  // Integers are compared as integers, because as doubles 2^53 and 2^53 + 1 would look equal.
  if (!first->isFloat && !second->isFloat) {
    if (first->integerValue == second->integerValue)
      return kCFCompareEqualTo;
    return first->integerValue < second->integerValue ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  double a = first->isFloat ? first->floatValue : static_cast<double>(first->integerValue);
  double b = second->isFloat ? second->floatValue : static_cast<double>(second->integerValue);
  if (a == b)
    return kCFCompareEqualTo;
  return a < b ? kCFCompareLessThan : kCFCompareGreaterThan;
}

CFTypeID CFBooleanGetTypeID() {
  return kCFRuntimeTypeIDBoolean;
}

// A null reference reads as false.
Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  return boolean && boolean->value;
}
