// A graphics that draws nothing but tells whether anything would have been drawn: the host draws
// a view into it and reads didDraw afterwards.
#pragma once

#include "views/graphics/NullGraphics.h"

class DidDrawGraphics : public NullGraphics {
public:
  // False at construction; set by every drawing call, never cleared by one.
  bool didDraw = false;

  // A mode with none of the draw-mode bits draws nothing and leaves didDraw as it was.
  void DrawRect(int mode, const Zenth::CoordRect &) override;
  void DrawLinearGradientRect(int mode, const Zenth::CoordRect &) override;
  void DrawRadialGradientRect(int mode, const Zenth::CoordRect &) override;
  void DrawPoly(int mode, const Zenth::CoordPoint *, unsigned long) override;
  void DrawPath(int mode) override;

  void DrawUTF8TextAt(const Zenth::CoordPoint &, const char *) override;
  void DrawImage(const Zenth::CoordRect &, IImage *) override;
  void DrawImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &) override;
  void DrawTiledImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &,
                              const Zenth::CoordRect &) override;
  void DrawImagedBox(const Zenth::CoordRect &, const ImagedBox &) override;
  void Clear() override;
  void StrokeLine(const Zenth::CoordPoint &, const Zenth::CoordPoint &) override;
  // Every picture format counts as drawn.
  bool CanDrawPictureFormat(const Zenth::QuadChar &) override;
  bool DrawPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                         const Zenth::CoordRect &, unsigned int) override;

  virtual void DrawUTF8TextIn(const Zenth::CoordRect &, const char *);

private:
  void NoteMode(int mode) { didDraw = didDraw || DrawModeDraws(mode); }
};
