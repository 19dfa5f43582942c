// Part of the Core Services stand-in: the classic record types shared by the toolbox calls.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
// A four-character code from its text, first character most significant: TBXFourCharCode("MACS").
constexpr FourCharCode TBXFourCharCode(const char (&code)[5]) {
  return static_cast<FourCharCode>(static_cast<UInt8>(code[0])) << 24 |
         static_cast<FourCharCode>(static_cast<UInt8>(code[1])) << 16 |
         static_cast<FourCharCode>(static_cast<UInt8>(code[2])) << 8 |
         static_cast<FourCharCode>(static_cast<UInt8>(code[3]));
}
typedef UInt32 OptionBits;
typedef unsigned char *StringPtr; // a length-prefixed string
typedef UInt32 ByteCount;
typedef UInt32 ItemCount;
typedef UInt32 TextEncoding;
typedef unsigned long UniCharCount;

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};

// 48 bits of seconds since 1 January 1904 and a 1/65536 fraction of a second: UTC in the first,
// local wall time in the second.
#pragma pack(push, 2)
struct UTCDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
};
struct LocalDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
};
#pragma pack(pop)
static_assert(sizeof(UTCDateTime) == 8 && sizeof(LocalDateTime) == 8);

struct Point {
  SInt16 v;
  SInt16 h;
};

enum : TextEncoding { kTextEncodingUnknown = 0xFFFF };
