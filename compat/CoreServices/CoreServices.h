// The Core Services stand-in: the parts of the File Manager, the Apple Event Manager, the date
// utilities, Gestalt, the timing calls and the process calls that this system uses, over POSIX.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/Aliases.h>
#include <CoreServices/AppleEvents.h>
#include <CoreServices/DateTimeUtils.h>
#include <CoreServices/Endian.h>
#include <CoreServices/Files.h>
#include <CoreServices/LaunchServices.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacMemory.h>
#include <CoreServices/MacTypes.h>
#include <CoreServices/Metadata.h>
#include <CoreServices/OSServices.h>
#include <CoreServices/Pasteboard.h>
#include <CoreServices/Processes.h>
#include <CoreServices/Resources.h>
#include <CoreServices/UTCoreTypes.h>
