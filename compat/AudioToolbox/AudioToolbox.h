// Stands in for the Audio Toolbox framework's umbrella header.
#pragma once

#include <AudioToolbox/AudioFormat.h>
#include <AudioToolbox/CoreAudioTypes.h>
