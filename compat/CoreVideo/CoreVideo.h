// Stands in for the Core Video framework's umbrella header.
#pragma once

#include <CoreVideo/CVPixelBuffer.h>
