// The logging graphics of the drawing tests.
#include "LoggingGraphics.h"

#include <cmath>
#include <sstream>

using Zenth::CoordPoint;
using Zenth::CoordRect;

// Writes a call as name(1, 2), or name() when it has no numbers. The digits shown depend on the
// precision set on the stream.
std::ostream &operator<<(std::ostream &stream, const LoggedCall &call) {
  stream << call.name << "(";
  for (std::size_t index = 0; index < call.numbers.size(); ++index)
    stream << (index ? ", " : "") << call.numbers[index];
  return stream << ")";
}

// This overload is declared in the header for building expected calls. The overloads for points
// and colours below have internal linkage and serve this file alone.
std::vector<double> Numbers(const CoordRect &rect) {
  return {rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value()};
}

namespace {

std::vector<double> Numbers(const CoordPoint &point) {
  return {point.x.Value(), point.y.Value()};
}

std::vector<double> Numbers(const igColor &color) {
  return {color.red, color.green, color.blue, color.alpha};
}

// Puts the parts end to end in the order given; a lone number is passed as a list of one. Mode 2
// with the rect 1, 2, 3, 4 becomes 2, 1, 2, 3, 4.
std::vector<double> Joined(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> numbers;
  for (const auto &part : parts)
    numbers.insert(numbers.end(), part.begin(), part.end());
  return numbers;
}

// Not a number never equals itself, hence the separate test; against an ordinary number it does
// not match. The tolerance is absolute and tight for floats: 0.1f widened to double is about
// 1.5e-9 away from 0.1, so expected values for float parameters should be floats too.
bool SameNumber(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-9;
}

bool SameCall(const LoggedCall &a, const LoggedCall &b) {
  // Equal lengths are settled first, because the loop indexes both lists by the length of a.
  if (a.name != b.name || a.numbers.size() != b.numbers.size())
    return false;
  for (std::size_t index = 0; index < a.numbers.size(); ++index)
    if (!SameNumber(a.numbers[index], b.numbers[index]))
      return false;
  return true;
}

std::string Listed(const std::vector<LoggedCall> &calls) {
  std::ostringstream text;
  // 17 digits tell any two different doubles apart, so a mismatch just above the tolerance is
  // visible in the printed lists.
  text.precision(17);
  for (const LoggedCall &call : calls)
    text << "  " << call << "\n";
  return text.str();
}

} // namespace

::testing::AssertionResult CallsMatch(const std::vector<LoggedCall> &actual,
                                      const std::vector<LoggedCall> &expected) {
  // Lists of different length set this to false, so the loop does not start and cannot index past
  // the shorter one. Otherwise it stops at the first pair that differs.
  bool same = actual.size() == expected.size();
  for (std::size_t index = 0; same && index < actual.size(); ++index)
    same = SameCall(actual[index], expected[index]);
  if (same)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "calls:\n"
                                       << Listed(actual) << "expected:\n"
                                       << Listed(expected);
}

void LoggingGraphics::Log(std::string name, std::vector<double> numbers) {
  calls.push_back({std::move(name), std::move(numbers)});
}

std::vector<LoggedCall> LoggingGraphics::TakeCalls() {
  // Hands over the list and leaves an empty one. Colours, stroke width, transform and saved states
  // are kept, so a later batch of calls starts from the current state.
  return std::exchange(calls, {});
}

void LoggingGraphics::SetGradient(igGradientType type, const igGradient &, const CoordPoint &start,
                                  const CoordPoint &end) {
  // The type comes first, then the start and end points: five numbers. The gradient itself is not
  // logged, so two gradients that differ only in their colours give equal calls.
  Log("SetGradient", Joined({{double(type)}, Numbers(start), Numbers(end)}));
}

void LoggingGraphics::SetFillColor(const igColor &color) {
  // Kept as well as logged, because GetFillColor reads the colour back from the state and
  // PushState saves it.
  state_.fill = color;
  Log("SetFillColor", Numbers(color));
}

void LoggingGraphics::SetStrokeColor(const igColor &color) {
  state_.stroke = color;
  Log("SetStrokeColor", Numbers(color));
}

void LoggingGraphics::SetLineDash(igDashArray dashes, float phase) {
  // Logs how many dashes there are and the phase, but not their lengths.
  Log("SetLineDash", {double(dashes.count), phase});
}

void LoggingGraphics::DrawRect(int mode, const CoordRect &rect) {
  Log("DrawRect", Joined({{double(mode)}, Numbers(rect)}));
}

void LoggingGraphics::DrawLinearGradientRect(int mode, const CoordRect &rect) {
  Log("DrawLinearGradientRect", Joined({{double(mode)}, Numbers(rect)}));
}

void LoggingGraphics::DrawRadialGradientRect(int mode, const CoordRect &rect) {
  Log("DrawRadialGradientRect", Joined({{double(mode)}, Numbers(rect)}));
}

void LoggingGraphics::DrawPoly(int mode, const CoordPoint *points, unsigned long count) {
  // The mode, then x and y of each point, so a triangle gives seven numbers. With a count of 0 the
  // points are not read.
  std::vector<double> numbers{double(mode)};
  for (unsigned long index = 0; index < count; ++index)
    numbers = Joined({numbers, Numbers(points[index])});
  Log("DrawPoly", numbers);
}

void LoggingGraphics::SetTextColor(const igColor &color) {
  // Unlike the fill and stroke colours this one is not stored, so PushState and PopState do not
  // carry it.
  Log("SetTextColor", Numbers(color));
}

void LoggingGraphics::DrawUTF8TextAt(const CoordPoint &point, const char *) {
  // The position is logged without the text, so a test cannot tell two strings apart by this call.
  Log("DrawUTF8TextAt", Numbers(point));
}

void LoggingGraphics::GetUTF8TextMetrics(float &first, float &second, float &third, float &fourth,
                                         float &fifth, const char *) const {
  // Answers the five preset numbers whatever the text, all 0 unless a test sets them. The query is
  // const and leaves no entry in the log.
  first = textMetrics[0];
  second = textMetrics[1];
  third = textMetrics[2];
  fourth = textMetrics[3];
  fifth = textMetrics[4];
}

void LoggingGraphics::ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) {
  // The new matrix is the left operand, and the order matters since matrix products do not
  // commute. GetAffineTransform returns the accumulated product, while the log records the matrix
  // passed in.
  state_.transform = matrix * state_.transform;
  Log("ConcatenateAffineTransform", {matrix.m0.Value(), matrix.m1.Value(), matrix.m2.Value(),
                                     matrix.m3.Value(), matrix.m4.Value(), matrix.m5.Value()});
}

void LoggingGraphics::IntersectClipPolygon(const CoordPoint *points, unsigned long long count) {
  // No mode in front, unlike DrawPoly: a triangle gives six numbers here.
  std::vector<double> numbers;
  for (unsigned long long index = 0; index < count; ++index)
    numbers = Joined({numbers, Numbers(points[index])});
  Log("IntersectClipPolygon", numbers);
}

void LoggingGraphics::BeginPath() {
  Log("BeginPath");
}

void LoggingGraphics::MoveToPoint(const CoordPoint &point) {
  Log("MoveToPoint", Numbers(point));
}

void LoggingGraphics::AddLineToPoint(const CoordPoint &point) {
  Log("AddLineToPoint", Numbers(point));
}

void LoggingGraphics::AddCurveToPoint(const CoordPoint &control1, const CoordPoint &control2,
                                      const CoordPoint &end) {
  Log("AddCurveToPoint", Joined({Numbers(control1), Numbers(control2), Numbers(end)}));
}

void LoggingGraphics::AddArcToPoint(const CoordPoint &point1, const CoordPoint &point2,
                                    float radius) {
  // The radius comes last, after both points: five numbers.
  Log("AddArcToPoint", Joined({Numbers(point1), Numbers(point2), {radius}}));
}

void LoggingGraphics::AddRect(const CoordRect &rect) {
  Log("AddRect", Numbers(rect));
}

void LoggingGraphics::AddEllipseInRect(const CoordRect &rect) {
  Log("AddEllipseInRect", Numbers(rect));
}

void LoggingGraphics::ClosePath() {
  Log("ClosePath");
}

void LoggingGraphics::DrawPath(int mode) {
  Log("DrawPath", {double(mode)});
}

void LoggingGraphics::IntersectClipWithCurrentPath(bool evenOdd) {
  // Flags are logged as 1 or 0.
  Log("IntersectClipWithCurrentPath", {double(evenOdd)});
}

void LoggingGraphics::PushState() {
  // Saves a copy of both colours, the stroke width and the transform; the current state stays in
  // force.
  saved_.push_back(state_);
  Log("PushState");
}

void LoggingGraphics::PopState() {
  // An unmatched pop fails the running test but lets it continue, so the check below is still
  // needed: back() on an empty vector is undefined. The call is logged either way.
  EXPECT_FALSE(saved_.empty()) << "PopState without a PushState";
  if (!saved_.empty()) {
    state_ = saved_.back();
    saved_.pop_back();
  }
  Log("PopState");
}

IImage *LoggingGraphics::CreateImage(const Zenth::CoordSize &size, bool flag) {
  Log("CreateImage", {size.width.Value(), size.height.Value(), double(flag)});
  // There is no image behind the logged request, so code under test has to cope with a null
  // result.
  return nullptr;
}

void LoggingGraphics::DrawImage(const CoordRect &destination, IImage *) {
  Log("DrawImage", Numbers(destination));
}

void LoggingGraphics::DrawImageFromRect(const CoordRect &destination, IImage *,
                                        const CoordRect &source) {
  // The destination comes before the source, eight numbers in all; the image itself leaves no
  // trace.
  Log("DrawImageFromRect", Joined({Numbers(destination), Numbers(source)}));
}

void LoggingGraphics::DrawTiledImageFromRect(const CoordRect &destination, IImage *,
                                             const CoordRect &source, const CoordRect &tile) {
  Log("DrawTiledImageFromRect", Joined({Numbers(destination), Numbers(source), Numbers(tile)}));
}

void LoggingGraphics::DrawImagedBox(const CoordRect &destination, const ImagedBox &) {
  // The box is logged as a single call with its destination; its sections, centres and options do
  // not appear.
  Log("DrawImagedBox", Numbers(destination));
}

void LoggingGraphics::Clear() {
  Log("Clear");
}

void LoggingGraphics::StrokeLine(const CoordPoint &from, const CoordPoint &to) {
  Log("StrokeLine", Joined({Numbers(from), Numbers(to)}));
}

void LoggingGraphics::SetStrokeWidth(float width) {
  // Stored for GetStrokeWidth and for the saved states, then logged.
  state_.strokeWidth = width;
  Log("SetStrokeWidth", {width});
}

void LoggingGraphics::SetAntiAlias(bool on) {
  Log("SetAntiAlias", {double(on)});
}
