// AVFoundation's error domain.
#include <AVFoundation/AVError.h>

const CFStringRef AVFoundationErrorDomain = CFSTR("AVFoundationErrorDomain");
