// The rendering tests' recording graphics and probe view.
#include "RenderingTestSupport.h"

#include "views/core/Pictor.h"

#include <cstdio>

std::string RectText(const Zenth::CoordRect &rect) {
  // The %g conversion drops trailing zeros, so 10.0 prints as 10 and 0.25 as 0.25, which lets
  // tests write the expected text by hand. It keeps six significant digits, so values that differ
  // beyond those give the same text.
  char text[160];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", rect.x.Value(), rect.y.Value(),
                rect.width.Value(), rect.height.Value());
  return text;
}

void RecordingGraphics::PushState() {
  log.push_back("push");
  ++depth;
}

void RecordingGraphics::PopState() {
  log.push_back("pop");
  --depth;
  // The final depth alone cannot show a pop that came before its push: pop then push ends at 0
  // again, but leaves lowestDepth at -1.
  if (depth < lowestDepth)
    lowestDepth = depth;
}

void RecordingGraphics::IntersectClipRect(const Zenth::CoordRect &rect) {
  log.push_back("clip " + RectText(rect));
}

void RecordingGraphics::IntersectClipPolygon(const Zenth::CoordPoint *, unsigned long long count) {
  log.push_back("clip polygon of " + std::to_string(count));
}

void RecordingGraphics::ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &m) {
  char text[200];
  std::snprintf(text, sizeof text, "transform (%g, %g, %g, %g, %g, %g)", m.m0.Value(), m.m1.Value(),
                m.m2.Value(), m.m3.Value(), m.m4.Value(), m.m5.Value());
  log.push_back(text);
}

void RecordingGraphics::Reset() {
  log.clear();
  depth = 0;
  lowestDepth = 0;
  SetDrawingPrintedPages(false);
}

std::vector<std::string> RecordingGraphics::Lines(const std::string &prefix) const {
  std::vector<std::string> lines;
  // A line shorter than the prefix simply does not match. The prefix is compared as plain text, so
  // "clip " also finds the "clip polygon of" lines.
  for (const std::string &line : log)
    if (line.compare(0, prefix.size(), prefix) == 0)
      lines.push_back(line);
  return lines;
}

std::shared_ptr<RenderProbe> RenderProbe::Make(const std::string &name,
                                               const Zenth::CoordRect &frame, const igColor &fill) {
  std::shared_ptr<RenderProbe> view = IView::Create<RenderProbe>();
  view->name = name;
  view->fill = fill;
  view->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  return view;
}

void RenderProbe::DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) {
  ++draws;
  // The pass's state is noted before anything is drawn. The result of GetPictor is dereferenced,
  // so a probe must have one by the time it draws.
  renderingGraphicsWhileDrawing = GetPictor()->GetCurrentRenderingGraphics();
  renderContextWhileDrawing = graphics->GetRenderContext();
  drewIntoImageOfViews = graphics->IsDrawingImageOfViews();
  // Any other kind of graphics gets the fill below without a note, so a probe can also draw into a
  // graphics that makes pixels.
  if (auto *recording = dynamic_cast<RecordingGraphics *>(graphics))
    recording->log.push_back("draw " + name + " " + RectText(rect));
  graphics->SetFillColor(fill);
  graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
}
