// Gradients hold their stops; CGContextDrawLinearGradient and CGContextDrawRadialGradient turn
// them into cairo patterns.
#include <CoreGraphics/CGGradient.h>

#include <CoreGraphics/CGPrivate.h>

#include <CoreFoundation/CFRuntime.h>

#include <new>
#include <string>

// Builds an immutable list of colour stops behind a reference-counted handle. Creation checks its
// input, copies each location with its four colour components into stops, and hands the caller the
// one reference, which CGGradientRelease gives back.
CFTypeID CGGradientGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

std::string CGGradient::description() const {
  return "<CGGradient " + std::to_string(stops.size()) + " stops>";
}

CFTypeID CGGradient::typeID() const {
  return CGGradientGetTypeID();
}

CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat *components,
                                                  const CGFloat *locations, size_t count) {
  // The space must have three components, yet four values are read per colour, since alpha comes
  // on top.
  if (space == nullptr || components == nullptr || count == 0 ||
      CGColorSpaceGetNumberOfComponents(space) != 3)
    return nullptr;
  auto *gradient = new (std::nothrow) CGGradient;
  if (gradient == nullptr)
    return nullptr;
  // Reserving up front leaves the loop below nothing to allocate, so running out of memory is
  // handled in this one place.
  try {
    gradient->stops.reserve(count);
  } catch (const std::bad_alloc &) {
    CFRelease(gradient);
    return nullptr;
  }
  for (size_t index = 0; index < count; ++index) {
    // Without locations three stops land at 0, 0.5 and 1; a single one takes 0, which avoids
    // dividing by zero.
    const CGFloat location = locations != nullptr ? locations[index]
                             : count == 1
                                 ? 0
                                 : static_cast<CGFloat>(index) / static_cast<CGFloat>(count - 1);
    const CGFloat *color = components + 4 * index;
    gradient->stops.push_back({location, {color[0], color[1], color[2], color[3]}});
  }
  coregraphics::counts().gradientsCreated.fetch_add(1, std::memory_order_relaxed);
  return gradient;
}

CGGradientRef CGGradientRetain(CGGradientRef gradient) {
  if (gradient != nullptr)
    CFRetain(gradient);
  return gradient;
}

void CGGradientRelease(CGGradientRef gradient) {
  if (gradient != nullptr)
    CFRelease(gradient);
}
