// The property keys with the platform's texts.
#include <ImageIO/CGImageProperties.h>

// Defines the keys and colour model texts that image sources put in their property dictionaries;
// the header's extern declarations must come first, since a namespace-scope const otherwise has
// internal linkage and other files would not link.
const CFStringRef kCGImagePropertyFileSize = CFSTR("FileSize");
const CFStringRef kCGImagePropertyPixelWidth = CFSTR("PixelWidth");
const CFStringRef kCGImagePropertyPixelHeight = CFSTR("PixelHeight");
const CFStringRef kCGImagePropertyDepth = CFSTR("Depth");
// Stored only together with the height, and only when both are finite.
const CFStringRef kCGImagePropertyDPIWidth = CFSTR("DPIWidth");
const CFStringRef kCGImagePropertyDPIHeight = CFSTR("DPIHeight");
const CFStringRef kCGImagePropertyHasAlpha = CFSTR("HasAlpha");
const CFStringRef kCGImagePropertyColorModel = CFSTR("ColorModel");
// This and the next three are values stored under kCGImagePropertyColorModel, not keys.
const CFStringRef kCGImagePropertyColorModelRGB = CFSTR("RGB");
const CFStringRef kCGImagePropertyColorModelGray = CFSTR("Gray");
const CFStringRef kCGImagePropertyColorModelCMYK = CFSTR("CMYK");
const CFStringRef kCGImagePropertyColorModelLab = CFSTR("Lab");
// Holds a nested dictionary, left out unless both densities below are known.
const CFStringRef kCGImagePropertyPNGDictionary = CFSTR("{PNG}");
const CFStringRef kCGImagePropertyPNGXPixelsPerMeter = CFSTR("XPixelsPerMeter");
const CFStringRef kCGImagePropertyPNGYPixelsPerMeter = CFSTR("YPixelsPerMeter");
const CFStringRef kCGImagePropertyTIFFDictionary = CFSTR("{TIFF}");
const CFStringRef kCGImagePropertyTIFFCompression = CFSTR("Compression");
