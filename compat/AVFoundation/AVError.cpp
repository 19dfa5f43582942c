// AVFoundation's error domain.
#include <AVFoundation/AVError.h>
