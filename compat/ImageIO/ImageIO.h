// Stands in for the ImageIO framework: image sources and their properties.
#pragma once

#include <ImageIO/CGImageProperties.h>
#include <ImageIO/CGImageSource.h>
