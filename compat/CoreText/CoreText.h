// Stands in for the Core Text framework: includes every Core Text header.
#pragma once

#include <CoreText/CTFrame.h>
#include <CoreText/CTFramesetter.h>
#include <CoreText/CTLine.h>
#include <CoreText/CTStringAttributes.h>
#include <CoreText/TBXDefaultFont.h>
