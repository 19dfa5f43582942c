// Part of the Core Services stand-in: byte-order conversions for the little-endian processors
// this system runs on.
#pragma once

#include <CoreFoundation/CFBase.h>

inline UInt16 EndianU16_BtoN(UInt16 value) {
  return __builtin_bswap16(value);
}
inline UInt32 EndianU32_BtoN(UInt32 value) {
  return __builtin_bswap32(value);
}
inline UInt64 EndianU64_BtoN(UInt64 value) {
  return __builtin_bswap64(value);
}
inline UInt16 EndianU16_NtoB(UInt16 value) {
  return __builtin_bswap16(value);
}
inline UInt32 EndianU32_NtoB(UInt32 value) {
  return __builtin_bswap32(value);
}
inline UInt16 EndianU16_LtoN(UInt16 value) {
  return value;
}
inline UInt32 EndianU32_LtoN(UInt32 value) {
  return value;
}
inline UInt16 EndianU16_NtoL(UInt16 value) {
  return value;
}
inline UInt32 EndianU32_NtoL(UInt32 value) {
  return value;
}
