// Stands in for Core Graphics' base types.
#pragma once

#include <CoreFoundation/CFBase.h>

// Core Graphics' floating-point type is a double on 64-bit platforms.
typedef double CGFloat;
#define CGFLOAT_IS_DOUBLE 1
