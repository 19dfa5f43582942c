// The uniform type identifiers, with the platform's texts.
#include <CoreServices/UTCoreTypes.h>

const CFStringRef kUTTypeData = CFSTR("public.data");
const CFStringRef kUTTypeFolder = CFSTR("public.folder");
