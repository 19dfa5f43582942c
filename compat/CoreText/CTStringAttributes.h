// Stands in for Core Text's string attributes: the names of the attributes that the stand-in lays
// out with. Characters without a foreground colour are black; text is always set in the default
// font (TBXDefaultFont.h), and attributes of other names are kept but not used.
#pragma once

#include <CoreFoundation/CFString.h>

// The characters' colour, a CGColorRef.
extern const CFStringRef kCTForegroundColorAttributeName;
