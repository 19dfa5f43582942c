// The insides of the Core Graphics stand-in's contexts, paths and gradients, shared by the files
// that make and draw them; not for its clients.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataConsumer.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGradient.h>
#include <CoreGraphics/CGPath.h>

#include <CoreFoundation/CFRuntime.h>

#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The bytes a provider holds, valid as long as it lives: unlike CGDataProviderCopyData, no copy
// (which for a large PostScript program costs more than carrying it to the service).
std::pair<const void *, size_t> CGDataProviderBytes(CGDataProviderRef provider);

// One counted reference to a cairo pattern (or none).
class CairoPattern {
public:
  CairoPattern() = default;
  // Takes over the caller's reference.
  explicit CairoPattern(cairo_pattern_t *pattern) : pattern_(pattern) {}
  CairoPattern(const CairoPattern &other)
      : pattern_(other.pattern_ ? cairo_pattern_reference(other.pattern_) : nullptr) {}
  CairoPattern(CairoPattern &&other) noexcept : pattern_(std::exchange(other.pattern_, nullptr)) {}
  CairoPattern &operator=(CairoPattern other) noexcept {
    std::swap(pattern_, other.pattern_);
    return *this;
  }
  ~CairoPattern() {
    if (pattern_ != nullptr)
      cairo_pattern_destroy(pattern_);
  }
  cairo_pattern_t *get() const { return pattern_; }

private:
  cairo_pattern_t *pattern_ = nullptr;
};

struct CGContext final : CFRuntimeBase {
  CFTypeID typeID() const override;
  std::string description() const override;
  ~CGContext() override;

  // What a bitmap context draws into (zero and null for a context over a caller's cairo context).
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerRow = 0;
  CGBitmapInfo bitmapInfo = 0;
  unsigned char *pixels = nullptr;
  void *ownMemory = nullptr;
  CGColorSpaceRef space = nullptr;
  cairo_surface_t *surface = nullptr;

  // Referenced; it holds the transform, clip, path, line and blend state of the context.
  cairo_t *cairo = nullptr;
  // Core Graphics' device space (origin at the bottom left, y upwards) in cairo's device space.
  cairo_matrix_t deviceToCairo{};
  cairo_matrix_t cairoToDevice{};

  // What cairo keeps no room for, saved and restored with cairo's state.
  struct State {
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGFloat alpha = 1;
    CGFloat fill[4] = {0, 0, 0, 1};
    CGFloat stroke[4] = {0, 0, 0, 1};
    // Patterns of the colours at the alpha, made when first used.
    CairoPattern fillPattern;
    CairoPattern strokePattern;
    bool shouldAntialias = true;
    bool allowsAntialiasing = true;
    bool shouldSmoothFonts = true;
    bool allowsFontSmoothing = true;
    // A CTM cairo cannot hold (singular or not finite) is kept here while cairo keeps the last
    // one it could; nothing is drawn under it.
    bool degenerate = false;
    CGAffineTransform degenerateCTM{};
  };
  std::vector<State> states{State{}};

  // Not saved and restored with the state, as on the platform.
  CGPoint textPosition{};

  // A PDF context's consumer (retained) and where it is in its document.
  CGDataConsumerRef pdfConsumer = nullptr;
  bool pdfPageOpen = false;
  bool pdfClosed = false;

  std::vector<std::string> *callLog = nullptr;
  // Something could not be drawn into the context (TBXContextSetDrawingFailed).
  bool drawingFailed = false;

  State &state() { return states.back(); }
};

struct CGPath final : CFRuntimeBase {
  struct Element {
    enum Type { kMove, kLine, kCurve, kClose } type;
    CGPoint points[3];

    int pointCount() const { return type == kCurve ? 3 : type == kClose ? 0 : 1; }
  };

  ~CGPath() override;
  CFTypeID typeID() const override;
  std::string description() const override;

  std::vector<Element> elements;
};

struct CGGradient final : CFRuntimeBase {
  struct Stop {
    CGFloat location;
    CGFloat color[4];
  };

  CFTypeID typeID() const override;
  std::string description() const override;

  std::vector<Stop> stops;
};

namespace coregraphics {

struct Counts {
  std::atomic<std::uint64_t> saves{0};
  std::atomic<std::uint64_t> restores{0};
  std::atomic<std::uint64_t> gradientsCreated{0};
  std::atomic<std::uint64_t> pathsCopied{0};
  std::atomic<std::uint64_t> pathsFreed{0};
};
Counts &counts();

// Appends "name(argument, …)" to the context's call log.
void appendCall(CGContext *context, const char *name, const double *arguments, size_t count);

// The same when the context has a call log.
inline void logCall(CGContext *context, const char *name,
                    std::initializer_list<double> arguments = {}) {
  if (context->callLog != nullptr) [[unlikely]]
    appendCall(context, name, arguments.begin(), arguments.size());
}

// The value cut to 0...1, with NaN as 0.
inline CGFloat unitInterval(CGFloat value) {
  return value > 0 ? (value < 1 ? value : 1) : 0;
}

cairo_matrix_t cairoMatrixOf(const CGAffineTransform &transform);
CGAffineTransform transformOf(const cairo_matrix_t &matrix);
// The context's CTM, and making it the CTM (kept aside when cairo cannot hold it).
CGAffineTransform currentTransform(const CGContext *context);
// Core Graphics' starting line, dash, fill-rule and blend state on cairo.
void setStartingCairoState(cairo_t *cairo);
// Gives the context its cairo context (taking over the reference) and Core Graphics' starting
// state, with device space upright over deviceHeight.
void attachCairo(CGContext *context, cairo_t *cairo, CGFloat deviceHeight);
void setTransform(CGContext *context, const CGAffineTransform &transform);
// Whether drawing is suppressed (a CTM cairo cannot hold is in force).
inline bool drawsNothing(const CGContext *context) {
  return context->states.back().degenerate;
}

inline void logRect(CGContext *context, const char *name, CGRect rect) {
  logCall(context, name, {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}

inline bool finite(CGRect rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

// Runs work on a path of its own, with the current path set aside and put back afterwards, as
// the rectangle and image calls leave the current path alone.
template <typename Work> void withOwnPath(CGContext *context, Work work) {
  cairo_t *cairo = context->cairo;
  if (!cairo_has_current_point(cairo)) {
    work();
    return;
  }
  cairo_path_t *saved = cairo_copy_path(cairo);
  cairo_new_path(cairo);
  work();
  cairo_new_path(cairo);
  if (saved->status == CAIRO_STATUS_SUCCESS)
    cairo_append_path(cairo, saved);
  cairo_path_destroy(saved);
}

} // namespace coregraphics
