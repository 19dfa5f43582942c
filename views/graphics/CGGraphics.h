// The graphics that draws into a Core Graphics context: a host view's, a bitmap's, a page's.
//
// It keeps its own drawing state (colours, gradients, transform, stroke, dash, anti-aliasing) and
// its own stack of them beside the context, so that queries never read the context and a pop
// re-applies the restored state itself. It touches the context's save stack and CTM lazily: a
// state level saves the context at most once, when it first clips or installs a transform, and
// the CTM is rebuilt only when the outermost drawing primitive starts (PseudoCGContext keeps that
// bookkeeping per level). Clips go through the state tracker, which applies rect clips when the
// next primitive starts and keeps path clips for masks.
//
// Coordinates are the library's (origin at the top left, y downwards). A context may already be
// flipped to match (a flipped view) or not (a bitmap, a page), as its creator says; for one that
// is not, every y is converted with the height H given at construction: F(x, y) = (x, H - y).
//
// Drawing calls are bracketed by PrimitiveOutput_Start and PrimitiveOutput_End; broken brackets,
// paths begun twice or drawn without a BeginPath, and polygons or lines drawn while the context
// holds a path stop the program through PICTOR_ASSERT (source "CGGraphics").
#pragma once

#include "views/graphics/IGraphics.h"
#include "views/graphics/IGraphicsBitAccess.h"
#include "views/graphics/IGraphicsStateTracker.h"
#include "views/graphics/ImagedBox.h"

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGGradient.h>
#include <CoreText/CTFrame.h>
#include <Foundation/NSObject.h>

#include <vector>

class AlphaSpriteImage;
class CGImagePT;
class CGPDFDocumentCache;

class CGGraphics : public IGraphics, public IGraphicsBitAccess {
public:
  // The context bookkeeping of one state level: what is known of the context's CTM, whether the
  // transform drawing needs is installed, and whether this level has saved the context.
  class PseudoCGContext {
  public:
    explicit PseudoCGContext(CGGraphics *owner) : owner_(owner) {}

    // Installs the target transform unless it is installed (saving the context first once).
    void EnsureCurrentCGTransformMatchesCurrentAffineTransform();
    void EnsureCurrentCGTransformKnown();
    // The transform primitives are to be drawn under; installed at the next primitive.
    void SetAffineTransform(const Zenth::Coord3x3Matrix &target);
    const Zenth::Coord3x3Matrix &GetTargetTransform() const { return targetTransform_; }
    // Clip the context, saving it first once per level.
    void ActuallyIntersectCGClipRect(const CGRect &rect);
    void ActuallyIntersectCGClipPath();
    void ActuallyIntersectCGClipPath_WithEvenOddRule();
    // A new level starts with nothing saved.
    void OnPushedIn() { saveCount_ = 0; }
    // A level made current again knows nothing of the context's CTM.
    void OnPoppedIn() {
      ctmKnown_ = false;
      transformInstalled_ = false;
    }
    // Undoes this level's save.
    void OnPoppedOut();

  private:
    void SaveOnce();

    bool ctmKnown_ = false;
    bool transformInstalled_ = false;
    long long saveCount_ = 0;
    Zenth::Coord3x3Matrix cachedCTM_{0, 0, 0, 0, 0, 0};
    Zenth::Coord3x3Matrix targetTransform_;
    CGGraphics *owner_;
  };

  struct GraphicsState {
    explicit GraphicsState(CGGraphics *owner);

    igColor fillColor = igColor::kWhite;
    igColor strokeColor = igColor::kBlack;
    igColor textColor = igColor::kBlack;
    igGradient linearGradient;
    igGradient radialGradient;
    Zenth::CoordPoint linearStartPoint{0, 0};
    Zenth::CoordPoint radialCentrePoint{0, 0};
    Zenth::CoordPoint linearEndPoint{1, 1};
    Zenth::CoordPoint radialRimPoint{1, 1};
    bool linearGradientIsTranslucent = false;
    bool radialGradientIsTranslucent = false;
    Zenth::Coord3x3Matrix transform;
    PseudoCGContext context;
    float strokeWidth = 1.0f;
    int imageDrawMode = 0;
    igDashArray lineDash;
    float dashPhase = 0;
    bool dashActive = false;
    bool antiAlias = true;
  };

  // Over a bitmap context whose memory the caller describes; raw access when bits is not null.
  CGGraphics(CGContextRef context, void *bits, unsigned int bitmapInfo, long long width,
             long long height, unsigned long long rowBytes, bool flipped);
  // Over any context (a view's, a page's); no raw access.
  CGGraphics(CGContextRef context, long long width, long long height, bool flipped);
  // Over a bitmap context of its own on the caller's memory: B, G, R, A premultiplied (bitmap
  // info 8194). The memory is never freed here. A size the context cannot have leaves the
  // graphics without a context: it draws nothing.
  CGGraphics(void *bits, long long width, long long height, unsigned long long rowBytes,
             bool flipped);
  ~CGGraphics() override;

  // The clip.
  void IntersectClipRect_Raw(const Zenth::CoordRect &rect) override;
  void IntersectClipRect(const Zenth::CoordRect &rect) override;
  void IntersectClipPolygon(const Zenth::CoordPoint *pPoints,
                            unsigned long long numPoints) override;
  bool GetGlobalMinimalClipRect(Zenth::CoordRect &rect) const override;
  // The context arrives clipped within the rect, in the graphics' coordinates as they stand (a
  // view's context to its dirty rect): clips that hold it then cost nothing.
  void StartWithNativeClip(const Zenth::CoordRect &rect);
  void FreePathObject(void *path) override;

  // Scaling and the transform.
  Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const override;
  // Each component within 0.001 of 1 is made exactly 1.
  Zenth::CoordPoint GetEffectiveScaling() const override;
  void SetIntrinsicOrigin(const Zenth::CoordPoint &origin) override;
  void SetIntrinsicScaling(const Zenth::CoordPoint &scaling) override;
  Zenth::CoordPoint GetIntrinsicScaling() const override;
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) override;
  Zenth::Coord3x3Matrix GetAffineTransform() const override;
  void SetAffineTransform(const Zenth::Coord3x3Matrix &matrix);
  void SetAffineTransformAsReference(const Zenth::Coord3x3Matrix &matrix) override;

  // Paint state.
  void SetGradient(igGradientType type, const igGradient &gradient, const Zenth::CoordPoint &start,
                   const Zenth::CoordPoint &end) override;
  igColor GetFillColor() override;
  void SetFillColor(const igColor &color) override;
  igColor GetStrokeColor() override;
  void SetStrokeColor(const igColor &color) override;
  void SetTextColor(const igColor &color) override;
  const igColor &GetTextColor() const { return state_.textColor; }
  void SetImageDrawMode(int mode) override;
  int GetImageDrawMode() const { return state_.imageDrawMode; }
  // The count must be 0 to 11.
  void SetLineDash(igDashArray dashes, float phase) override;
  void ClearLineDash();
  float GetStrokeWidth() const override;
  void SetStrokeWidth(float width) override;
  void SetAntiAlias(bool on) override;

  // Primitives.
  void DrawRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawLinearGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawRadialGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count) override;
  void StrokeLine(const Zenth::CoordPoint &from, const Zenth::CoordPoint &to) override;
  void Clear() override;

  // Paths.
  using IGraphics::AddLineToPoint;
  using IGraphics::MoveToPoint;
  void BeginPath() override;
  void MoveToPoint(const Zenth::CoordPoint &point) override;
  void AddLineToPoint(const Zenth::CoordPoint &point) override;
  void AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                       const Zenth::CoordPoint &end) override;
  void AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                     float radius) override;
  void AddRect(const Zenth::CoordRect &rect) override;
  void AddEllipseInRect(const Zenth::CoordRect &rect) override;
  void ClosePath() override;
  void DrawPath(int mode) override;
  void IntersectClipWithCurrentPath(bool evenOdd) override;

  // State.
  void PushState() override;
  // There must be a pushed state.
  void PopState() override;

  // Text, set by Core Text in its default font (CGGraphicsText.cpp). The UTF-8 calls draw one
  // line in the text colour; a text that is empty or not UTF-8 draws nothing and measures zero,
  // and a null text stops the program.
  void DrawUTF8TextAt(const Zenth::CoordPoint &point, const char *pUTF8Text) override;
  // The line with its baseline starting at the rect's origin, truncated at the end with "..." to
  // the rect's width.
  virtual void DrawUTF8TextIn(const Zenth::CoordRect &rect, const char *pUTF8Text);
  // Width (whole units), ascent and descent of the line; left and right are the extent of its
  // glyphs from its origin (0 when nothing is painted).
  void GetUTF8TextMetrics(float &left, float &right, float &ascent, float &descent, float &width,
                          const char *pUTF8Text) const override;
  // A frame of the string in the rect (top-left coordinates), grown upwards by steps of 14 until
  // its last line shows; fits (when not null) tells whether the whole string fits the rect. The
  // caller releases the frame; null when no framesetter can be made.
  static CTFrameRef CreateCoreTextFrameWithAttributedString(const __CFAttributedString *string,
                                                            const CGRect &rect, bool *fits,
                                                            bool flipped, Zenth::Coord height);
  CTFrameRef CreateCoreTextFrameWithAttributedString(const __CFAttributedString *string,
                                                     const Zenth::CoordRect &rect, bool *fits);
  // The size of the laid-out text, rounded up to whole units.
  static Zenth::CoordSize MeasureCoreTextFrame(const __CTFrame *frame);
  // Lays the string out in the rect and draws it: alignment 0 at the top, with bit 3 (8) at the
  // bottom, otherwise centred; text that does not fit goes to the top.
  void DrawCoreTextCF(const Zenth::CoordRect &rect, const __CFAttributedString *string,
                      int alignment);

  // Images.
  IImage *CreateImage(const Zenth::CoordSize &size, bool flag) override;
  void DrawImage(const Zenth::CoordRect &destination, IImage *image) override;
  void DrawImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                         const Zenth::CoordRect &source) override;
  void DrawTiledImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                              const Zenth::CoordRect &source,
                              const Zenth::CoordRect &tile) override;
  void DrawImagedBox(const Zenth::CoordRect &destination, const ImagedBox &box) override;
  // PDF bytes only: page 1 drawn into the rect; true when it was drawn.
  bool CanDrawPictureFormat(const Zenth::QuadChar &type) override;
  bool DrawPictureFormat(const Zenth::QuadChar &type, const Zenth::ByteBuffer &data,
                         const Zenth::CoordRect &destination, unsigned int flags) override;
  // The path clip rasterised into an alpha mask (inverse alphas) holding its non-transparent
  // pixels, placed at (x, y) in device pixels; null when no buffer could be had.
  void CreateClippingSpriteFor(ALPHASPRITE_ *&sprite, long long &x, long long &y,
                               const NonStandardClipRegion *region) override;

  // Image output without the blend mode of the image draw mode, which the public calls set.
  void DrawImage_CGImagePT_private(const Zenth::CoordRect &destination, CGImagePT *image);
  // Through an ordinary image of the sprite, axis-aligned over the rect's device bounds.
  void DrawImage_AlphaSpriteImage_private(const Zenth::CoordRect &destination,
                                          AlphaSpriteImage *image);
  void DrawImageFromRect_private(const Zenth::CoordRect &destination, IImage *image,
                                 const Zenth::CoordRect &source);
  void DrawTiledImageFromRect_private(const Zenth::CoordRect &destination, IImage *image,
                                      const Zenth::CoordRect &source, const Zenth::CoordRect &tile);
  // One section of an imaged box: nothing when the source or the snapped destination is empty.
  void DrawImagedBoxSection(const Zenth::CoordRect &destination, IImage *image,
                            const Zenth::CoordRect &source, ImagedBox::DrawOption option,
                            const Zenth::CoordRect &tile);
  // The page's crop box scaled into the rect.
  void DrawPDFPage(CGPDFPageRef page, const Zenth::CoordRect &rect);
  // The cache asked for documents before PDF bytes are parsed, and given every new one; it must
  // outlive the graphics. Null (the default): every picture is parsed and released.
  void SetPDFDocumentCache(CGPDFDocumentCache *cache) { pdfDocumentCache_ = cache; }
  CGPDFDocumentCache *GetPDFDocumentCache() const { return pdfDocumentCache_; }

  // Raw pixels.
  IGraphicsBitAccess *BitAccess() override;
  void *LockRawBGRABits(long long &width, long long &height, unsigned long long &rowBytes) override;
  void UnLockRawBGRABits(void *bits) override;
  bool ProvidesUnswizzledRawBGRABits() override;

  // The bracket of every drawing call: the outermost one installs the transform drawing needs
  // and applies a pending rect clip. The text form is the same bracket.
  void PrimitiveOutput_Start();
  void PrimitiveOutput_End();
  void TextOutput_Start() { PrimitiveOutput_Start(); }
  void TextOutput_End() { PrimitiveOutput_End(); }

  // Conversion to the context's user space: unchanged when flipped, y by F otherwise.
  CGRect CGRectAsEffectiveLowerLeftRect(const Zenth::CoordRect &rect) const;
  static CGRect CGRectAsEffectiveLowerLeftRect(const Zenth::CoordRect &rect, bool flipped,
                                               Zenth::Coord height);
  CGPoint CGPointAsEffectiveLowerLeftPoint(const Zenth::CoordPoint &point) const;
  Zenth::CoordPoint PointAsEffectiveLowerLeftPoint(const Zenth::CoordPoint &point) const;

  // Make the context's CTM exactly the matrix (never saving the context) and return the CTM they
  // replaced; the effective identity is the installed transform with an identity target, the
  // space raw clips and captured clip paths are in.
  CGAffineTransform ForceTransformToEffectiveIdentity(CGContextRef context) const;
  static CGAffineTransform ForceTransform(CGContextRef context,
                                          const Zenth::Coord3x3Matrix &matrix);
  static CGAffineTransform ForceTransform(CGContextRef context, const CGAffineTransform &matrix);

  // The target transform of a graphics that is not flipped: F∘M∘F for the working transform M,
  // built from the images of (0, H), (0, H - 1) and (1, H).
  Zenth::Coord3x3Matrix GetOriginalTransformMatrixWithBottomLeftCoordinateSystem() const;
  void MapPointsInTopLeft(Zenth::CoordPoint &p0, Zenth::CoordPoint &py,
                          Zenth::CoordPoint &px) const;
  void GetPointsInBottomLeft(Zenth::CoordPoint &a, Zenth::CoordPoint &b,
                             Zenth::CoordPoint &c) const;
  static Zenth::Coord3x3Matrix
  TranslateToBottomLeftOrigin(Zenth::CoordPoint &a, Zenth::CoordPoint &b, Zenth::CoordPoint &c);
  static Zenth::Coord3x3Matrix GetTransformAtBottomLeftOrigin(const Zenth::CoordPoint &p,
                                                              const Zenth::CoordPoint &q);
  // The target with the intrinsic scaling and origin applied, and its concatenation to the
  // context's CTM.
  CGAffineTransform RetransformedMatrix() const;
  void ConcatenateRetransformedMatrix();

  void SetState(const GraphicsState &state);
  void TransitionToState(const GraphicsState &from, const GraphicsState &to);

  void ActuallyIntersectCGClipRect(const CGRect &rect);
  void ActuallyIntersectCGClipPath();
  void ActuallyIntersectCGClipPath_WithEvenOddRule();

  CGContextRef GetCGContext() const { return m_cgContext; }
  bool IsFlipped() const { return flipped_; }
  long long GetWidth() const { return width_; }
  long long GetHeight() const { return height_; }
  const IGraphicsStateTracker &GetStateTracker() const { return stateTracker_; }
  IGraphicsStateTracker &GetStateTracker() { return stateTracker_; }

private:
  // The shared part of the constructors, after the context is known.
  void Initialise();
  // The gradient object of the type for the state's gradient, built when missing or made from
  // another description; null when Core Graphics cannot make it.
  CGGradientRef GradientObject(igGradientType type);
  void BuildGradientObject(igGradientType type);
  // The state's dash on the context.
  void ApplyLineDash();
  // A translucent gradient on a printed page goes through an image of it; false when the image
  // or its graphics cannot be had.
  bool DrawGradientThroughImage(igGradientType type, const Zenth::CoordRect &rect);
  // The blend mode of the state's image draw mode (modes other than 0 and 1 draw as 0), and back.
  void SetImageBlendMode();
  void ResetBlendMode();
  // The transform primitives are drawn under: the working transform when flipped, else F∘M∘F,
  // made again only when the working transform changed.
  const Zenth::Coord3x3Matrix &TargetTransform();
  // The effective identity: the CTM under which an identity target is drawn.
  CGAffineTransform EffectiveIdentity() const;
  // Fills the rect mapped by the working transform under the context's CTM when that CTM is the
  // effective identity and the transform keeps the axes; false when it cannot.
  bool FillRectAtEffectiveIdentity(const Zenth::CoordRect &rect);

  // Owns the context that m_cgContext names for the calls that draw into it.
  NSRef<CGContextRef> contextReference_;
  CGContextRef m_cgContext;
  void *bits_ = nullptr;
  unsigned int bitmapInfo_ = 0;
  long long width_;
  long long height_;
  unsigned long long rowBytes_ = 0;
  NSRef<CGGradientRef> linearGradientObject_;
  NSRef<CGGradientRef> radialGradientObject_;
  // The descriptions the gradient objects were made from.
  igGradient linearGradientBuiltFrom_;
  igGradient radialGradientBuiltFrom_;
  Zenth::Coord3x3Matrix workingTransform_;
  bool flipped_;
  GraphicsState state_;
  std::vector<GraphicsState> m_graphicsStateStack;
  // Levels popped, kept so that a push copies into their storage instead of allocating anew.
  std::vector<GraphicsState> m_retiredStates;
  IGraphicsStateTracker stateTracker_;
  bool initialAntiAlias_ = true;
  bool subpathOpen_ = false;
  bool m_pathOperationInProgress = false;
  Zenth::CoordPoint intrinsicOrigin_{0, 0};
  Zenth::CoordPoint intrinsicScaling_{1, 1};
  int m_primitiveOutputEnabled = 0;
  CGAffineTransform initialCTM_{};
  CGPDFDocumentCache *pdfDocumentCache_ = nullptr;
  bool bottomLeftTargetKnown_ = false;
  Zenth::Coord3x3Matrix bottomLeftTargetSource_;
  Zenth::Coord3x3Matrix bottomLeftTarget_;
};
