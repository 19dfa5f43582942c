// Contexts: their life, saved states, the CTM kept in cairo's matrix (or aside when cairo cannot
// hold it), colours, lines and the other settings of the graphics state, and the test counters.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace coregraphics {

// The counters are built on the first call and shared by the whole process. Saves and restores add
// to them with relaxed ordering, because only the totals matter and no other data is published
// through them.
Counts &counts() {
  static Counts shared;
  return shared;
}

// Writes one call as text, so "CGContextScaleCTM" with 2 and -0.0 becomes "CGContextScaleCTM(2,
// 0)". The log pointer is used without a test, so a caller checks callLog first, as
// CGContextSetLineDash does.
void appendCall(CGContext *context, const char *name, const double *arguments, size_t count) {
  std::string line = name;
  line += '(';
  for (size_t index = 0; index < count; ++index) {
    // Ten significant digits with sign, exponent and the leading ", " take at most 19 characters,
    // so 40 leaves room to spare.
    char number[40];
    // Adding 0 writes a negative zero as 0.
    std::snprintf(number, sizeof number, "%s%.10g", index ? ", " : "", arguments[index] + 0.0);
    line += number;
  }
  line += ')';
  context->callLog->push_back(std::move(line));
}

// Both types map x to a·x + c·y + tx and y to b·x + d·y + ty, and cairo_matrix_init takes its
// values in that same order, so nothing is transposed.
cairo_matrix_t cairoMatrixOf(const CGAffineTransform &transform) {
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx,
                    transform.ty);
  return matrix;
}

CGAffineTransform transformOf(const cairo_matrix_t &matrix) {
  return CGAffineTransform{matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0};
}

// cairo's matrix leads from user space to cairo's device space, and cairoToDevice leads on to the
// context's own. Reading cairo each time means that a matrix set directly on the cairo context
// shows up here. While the state is degenerate cairo still holds the last usable matrix, so the
// one kept aside is the answer.
CGAffineTransform currentTransform(const CGContext *context) {
  if (context->states.back().degenerate)
    return context->states.back().degenerateCTM;
  cairo_matrix_t cairoMatrix, ctm;
  cairo_get_matrix(context->cairo, &cairoMatrix);
  cairo_matrix_multiply(&ctm, &cairoMatrix, &context->cairoToDevice);
  return transformOf(ctm);
}

// The way back from currentTransform: the CTM applies first, then deviceToCairo. If deviceToCairo
// is the flip y to 100 - y, an identity CTM gives cairo yy = -1 and y0 = 100. Reading back what
// was set relies on deviceToCairo and cairoToDevice being inverses.
void setTransform(CGContext *context, const CGAffineTransform &transform) {
  const cairo_matrix_t ctm = cairoMatrixOf(transform);
  cairo_matrix_t cairoMatrix;
  cairo_matrix_multiply(&cairoMatrix, &ctm, &context->deviceToCairo);
  // cairo refuses such a matrix by putting the whole context in its error state for good, so it
  // is tested here the way cairo tests it.
  cairo_matrix_t inverse = cairoMatrix;
  CGContext::State &state = context->state();
  // Inversion is decided by the four linear terms, so the translation needs its own test for
  // values that are not finite.
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS || !std::isfinite(ctm.x0) ||
      !std::isfinite(ctm.y0)) {
    // cairo keeps its previous matrix. Later CTM changes build on degenerateCTM, and since the
    // flag belongs to the saved state, popping that state brings back a CTM that matches cairo
    // again.
    state.degenerate = true;
    state.degenerateCTM = transform;
    return;
  }
  state.degenerate = false;
  cairo_set_matrix(context->cairo, &cairoMatrix);
}

} // namespace coregraphics

using coregraphics::logCall;

namespace {

// Needed after a change to either flag, since cairo holds only the combined result. cairo's own
// save and restore carry that setting along with the flags in the state.
void applyAntialiasing(CGContext *context) {
  const CGContext::State &state = context->state();
  cairo_set_antialias(context->cairo, state.shouldAntialias && state.allowsAntialiasing
                                          ? CAIRO_ANTIALIAS_DEFAULT
                                          : CAIRO_ANTIALIAS_NONE);
}

void setColor(CGFloat *target, CairoPattern &pattern, CGFloat red, CGFloat green, CGFloat blue,
              CGFloat alpha) {
  target[0] = red;
  target[1] = green;
  target[2] = blue;
  target[3] = alpha;
  // The drawing code makes a pattern only when this one is empty, so a pattern left here would go
  // on painting the old colour. The components are stored as given and limited to 0 to 1 when the
  // pattern is made.
  pattern = CairoPattern();
}

} // namespace

CFTypeID CGContextGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CFTypeID CGContext::typeID() const {
  return CGContextGetTypeID();
}

std::string CGContext::description() const {
  if (surface == nullptr)
    return "<CGContext over cairo>";
  return "<CGContext " + std::to_string(width) + " x " + std::to_string(height) + ">";
}

// The first state has no cairo_save behind it, so the loop starts at 1: three states mean two
// restores.
CGContext::~CGContext() {
  // The caller's cairo context goes back as it was handed over: states drawing left saved (a
  // drawing object that keeps a level saved for as long as it lives) would otherwise stay on its
  // stack and unbalance the caller's own saves.
  if (surface == nullptr && cairo != nullptr)
    for (size_t level = 1; level < states.size(); ++level)
      cairo_restore(cairo);
  states.clear();
  if (cairo != nullptr)
    cairo_destroy(cairo);
  if (surface != nullptr)
    cairo_surface_destroy(surface);
  // A PDF surface writes its last bytes when destroyed, so its consumer goes after it.
  CGDataConsumerRelease(pdfConsumer);
  CGColorSpaceRelease(space);
  // Freed last, after the surface that may still be writing to it is gone; free accepts null.
  std::free(ownMemory);
}

CGContextRef CGContextRetain(CGContextRef context) {
  if (context)
    CFRetain(context);
  return context;
}

void CGContextRelease(CGContextRef context) {
  if (context)
    CFRelease(context);
}

cairo_t *CGContextGetCairoContext(CGContextRef context) {
  return context ? context->cairo : nullptr;
}

// cairo's stack and the states vector grow together, one level each. cairo saves its matrix, clip,
// line settings and operator, while the vector holds what cairo does not know, such as the
// colours, alpha and font flags.
void CGContextSaveGState(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSaveGState");
  coregraphics::counts().saves.fetch_add(1, std::memory_order_relaxed);
  cairo_save(context->cairo);
  // Pushing a copy of the vector's own last element is sound even when the vector has to grow.
  context->states.push_back(context->states.back());
}

void CGContextRestoreGState(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextRestoreGState");
  coregraphics::counts().restores.fetch_add(1, std::memory_order_relaxed);
  // The base state must stay, since state() needs an element, and an unmatched cairo_restore would
  // put the cairo context in its error state. The call has been logged and counted by now, so
  // restores can exceed saves.
  if (context->states.size() < 2)
    return;
  cairo_restore(context->cairo);
  context->states.pop_back();
}

void CGContextFlush(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextFlush");
  cairo_surface_flush(cairo_get_target(context->cairo));
}

CGAffineTransform CGContextGetCTM(CGContextRef context) {
  if (context == nullptr)
    return CGAffineTransformIdentity;
  logCall(context, "CGContextGetCTM");
  return coregraphics::currentTransform(context);
}

// The new transform goes first in the product, so it acts on user coordinates before the old CTM
// does. With a CTM that scales by 2, translating by (5, 0) moves the user origin to 10 on the
// device, not 5.
void CGContextConcatCTM(CGContextRef context, CGAffineTransform transform) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextConcatCTM",
          {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty});
  coregraphics::setTransform(
      context, CGAffineTransformConcat(transform, coregraphics::currentTransform(context)));
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextTranslateCTM", {tx, ty});
  coregraphics::setTransform(context,
                             CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty),
                                                     coregraphics::currentTransform(context)));
}

// A factor of 0 gives a CTM that cannot be inverted, which setTransform keeps aside instead of
// passing to cairo.
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextScaleCTM", {sx, sy});
  coregraphics::setTransform(context,
                             CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy),
                                                     coregraphics::currentTransform(context)));
}

void CGContextRotateCTM(CGContextRef context, CGFloat angle) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextRotateCTM", {angle});
  // For an angle of π/2 the matrix is (0, 1, -1, 0), which takes (1, 0) to (0, 1).
  const CGFloat cosine = std::cos(angle), sine = std::sin(angle);
  coregraphics::setTransform(
      context, CGAffineTransformConcat(CGAffineTransformMake(cosine, sine, -sine, cosine, 0, 0),
                                       coregraphics::currentTransform(context)));
}

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                              CGFloat alpha) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetRGBFillColor", {red, green, blue, alpha});
  CGContext::State &state = context->state();
  setColor(state.fill, state.fillPattern, red, green, blue, alpha);
}

void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetRGBStrokeColor", {red, green, blue, alpha});
  CGContext::State &state = context->state();
  setColor(state.stroke, state.strokePattern, red, green, blue, alpha);
}

void CGContextSetLineWidth(CGContextRef context, CGFloat width) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetLineWidth", {width});
  // A NaN fails the finite test and becomes 0 as well. The drawing code reads a width of 0 as a
  // request for a line one device pixel wide.
  cairo_set_line_width(context->cairo, std::isfinite(width) && width > 0 ? width : 0);
}

void CGContextSetLineDash(CGContextRef context, CGFloat phase, const CGFloat *lengths,
                          size_t count) {
  if (context == nullptr)
    return;
  // The number of arguments varies, so they are gathered here, and only when there is a log. Null
  // lengths log the phase alone.
  if (context->callLog != nullptr) {
    std::vector<double> arguments{phase};
    for (size_t index = 0; lengths != nullptr && index < count; ++index)
      arguments.push_back(lengths[index]);
    coregraphics::appendCall(context, "CGContextSetLineDash", arguments.data(), arguments.size());
  }
  // cairo takes a pattern with a negative length or only zeros as an error of the whole context.
  bool usable = lengths != nullptr && count > 0 && count <= 1024;
  bool somethingDrawn = false;
  // Stops at the first length that cannot be used. {3, 0} passes, while {0, 0} and {4, -1} both
  // end as a solid line.
  for (size_t index = 0; usable && index < count; ++index) {
    usable = std::isfinite(lengths[index]) && lengths[index] >= 0;
    somethingDrawn = somethingDrawn || lengths[index] > 0;
  }
  if (!usable || !somethingDrawn) {
    cairo_set_dash(context->cairo, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(context->cairo, lengths, static_cast<int>(count),
                 std::isfinite(phase) ? phase : 0);
}

// The two flags are kept apart, so a request for smoothing made while it is not allowed takes
// effect once it is allowed again.
void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetShouldAntialias", {double(shouldAntialias)});
  context->state().shouldAntialias = shouldAntialias;
  applyAntialiasing(context);
}

void CGContextSetAllowsAntialiasing(CGContextRef context, bool allowsAntialiasing) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetAllowsAntialiasing", {double(allowsAntialiasing)});
  context->state().allowsAntialiasing = allowsAntialiasing;
  applyAntialiasing(context);
}

// Only recorded: cairo is told nothing, and text drawing asks through
// TBXCGContextShouldSmoothFonts.
void CGContextSetShouldSmoothFonts(CGContextRef context, bool shouldSmoothFonts) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetShouldSmoothFonts", {double(shouldSmoothFonts)});
  context->state().shouldSmoothFonts = shouldSmoothFonts;
}

void CGContextSetAllowsFontSmoothing(CGContextRef context, bool allowsFontSmoothing) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetAllowsFontSmoothing", {double(allowsFontSmoothing)});
  context->state().allowsFontSmoothing = allowsFontSmoothing;
}

void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetTextPosition", {x, y});
  context->textPosition = CGPointMake(x, y);
}

CGPoint CGContextGetTextPosition(CGContextRef context) {
  return context != nullptr ? context->textPosition : CGPointZero;
}

bool TBXCGContextShouldSmoothFonts(CGContextRef context) {
  return context != nullptr && context->state().shouldSmoothFonts &&
         context->state().allowsFontSmoothing;
}

void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetInterpolationQuality", {double(quality)});
  context->state().interpolation = quality;
}

void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetBlendMode", {double(mode)});
  // The operator lives in cairo's state, so saving and restoring cover it. Any mode but copy
  // paints over what is there; copy replaces it, alpha included.
  cairo_set_operator(context->cairo,
                     mode == kCGBlendModeCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void CGContextSetAlpha(CGContextRef context, CGFloat alpha) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextSetAlpha", {alpha});
  CGContext::State &state = context->state();
  state.alpha = coregraphics::unitInterval(alpha);
  // The alpha is multiplied into both patterns when they are made: a fill alpha of 0.5 under a
  // context alpha of 0.5 gives 0.25. Both are dropped so that the next drawing makes them anew.
  state.fillPattern = CairoPattern();
  state.strokePattern = CairoPattern();
}

TBXCoreGraphicsCounts TBXCoreGraphicsGetCounts() {
  // Each counter is loaded by itself, so while other threads draw the five values need not belong
  // to one moment.
  const coregraphics::Counts &counts = coregraphics::counts();
  return TBXCoreGraphicsCounts{counts.saves.load(), counts.restores.load(),
                               counts.gradientsCreated.load(), counts.pathsCopied.load(),
                               counts.pathsFreed.load()};
}

void TBXCGContextAppendToCallLog(CGContextRef context, const std::string &call) {
  if (context != nullptr && context->callLog != nullptr)
    context->callLog->push_back(call);
}

void TBXCGContextSetCallLog(CGContextRef context, std::vector<std::string> *log) {
  if (context != nullptr)
    context->callLog = log;
}
