// The drawing calls that mark a DidDrawGraphics as drawn.
#include "views/graphics/DidDrawGraphics.h"

// Reduces drawing calls to the single flag didDraw. Calls that take a mode go through NoteMode,
// which only ever adds to the flag: mode 1 sets it, and mode 0 afterwards leaves it set. The other
// drawing calls set it outright. Geometry, text and images are not looked at, so an empty rect or
// a null image counts as drawn too.
void DidDrawGraphics::DrawRect(int mode, const Zenth::CoordRect &) {
  NoteMode(mode);
}

void DidDrawGraphics::DrawLinearGradientRect(int mode, const Zenth::CoordRect &) {
  NoteMode(mode);
}

void DidDrawGraphics::DrawRadialGradientRect(int mode, const Zenth::CoordRect &) {
  NoteMode(mode);
}

void DidDrawGraphics::DrawPoly(int mode, const Zenth::CoordPoint *, unsigned long) {
  NoteMode(mode);
}

void DidDrawGraphics::DrawPath(int mode) {
  NoteMode(mode);
}

void DidDrawGraphics::DrawUTF8TextAt(const Zenth::CoordPoint &, const char *) {
  didDraw = true;
}

void DidDrawGraphics::DrawImage(const Zenth::CoordRect &, IImage *) {
  didDraw = true;
}

void DidDrawGraphics::DrawImageFromRect(const Zenth::CoordRect &, IImage *,
                                        const Zenth::CoordRect &) {
  didDraw = true;
}

void DidDrawGraphics::DrawTiledImageFromRect(const Zenth::CoordRect &, IImage *,
                                             const Zenth::CoordRect &, const Zenth::CoordRect &) {
  didDraw = true;
}

void DidDrawGraphics::DrawImagedBox(const Zenth::CoordRect &, const ImagedBox &) {
  didDraw = true;
}

// Clearing counts as drawing.
void DidDrawGraphics::Clear() {
  didDraw = true;
}

void DidDrawGraphics::StrokeLine(const Zenth::CoordPoint &, const Zenth::CoordPoint &) {
  didDraw = true;
}

// Claims every format, so that a caller who asks first goes on to DrawPictureFormat, where the
// flag is set.
bool DidDrawGraphics::CanDrawPictureFormat(const Zenth::QuadChar &) {
  return true;
}

bool DidDrawGraphics::DrawPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                                        const Zenth::CoordRect &, unsigned int) {
  didDraw = true;
  return true;
}

void DidDrawGraphics::DrawUTF8TextIn(const Zenth::CoordRect &, const char *) {
  didDraw = true;
}
