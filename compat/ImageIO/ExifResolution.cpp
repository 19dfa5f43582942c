// The resolution of EXIF data through exiv2's EXIF parser: IFD0's XResolution, YResolution and
// ResolutionUnit (inches when absent).
#include "compat/ImageIO/ImageHeaders.h"

#include <exiv2/exiv2.hpp>

#include <limits>
#include <mutex>

namespace imageio {
namespace {

// exiv2 reports problems of damaged data on standard error unless told otherwise; the stand-in
// reads damaged files quietly, as the platform does.
void silenceExiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

bool rationalValue(const Exiv2::ExifData &data, const char *key, double &value) {
  const auto entry = data.findKey(Exiv2::ExifKey(key));
  if (entry == data.end() || entry->count() < 1)
    return false;
  const Exiv2::Rational rational = entry->toRational(0);
  if (rational.second == 0 || rational.first <= 0)
    return false;
  value = static_cast<double>(rational.first) / rational.second;
  return true;
}

} // namespace

bool readExifResolution(ImageBytes tiffStructure, double &dpiWidth, double &dpiHeight) {
  if (tiffStructure.size < 8 || tiffStructure.size > std::numeric_limits<uint32_t>::max())
    return false;
  silenceExiv2();
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, tiffStructure.data, static_cast<uint32_t>(tiffStructure.size));
    double width = 0, height = 0;
    if (!rationalValue(data, "Exif.Image.XResolution", width) ||
        !rationalValue(data, "Exif.Image.YResolution", height))
      return false;
    long unit = 2;
    const auto unitEntry = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unitEntry != data.end() && unitEntry->count() > 0)
      unit = unitEntry->toLong(0);
    const double scale = unit == 3 ? 2.54 : 1.0;
    dpiWidth = width * scale;
    dpiHeight = height * scale;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace imageio
