// The AppKit stand-in: headless alerts and the alert sound.
#pragma once

#include <AppKit/NSAlert.h>
#include <AppKit/NSGraphics.h>
