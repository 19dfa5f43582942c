// The shadow view: its parameters, where it places itself after the source, when it keeps its mask
// and when a change drops it, half resolution and the size limit, and a window with shadows drawn
// through the Core Graphics back end beside cairo painting the blurred source in the shadow
// colour. The PNGs are kept in build/rendering/views-core.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "views/core/ShadowView.h"
#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/GaussianBlur.h"

#include "host/support/Debug.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/views-core";
const igColor kWhite{1, 1, 1, 1}, kBlue{0.2f, 0.4f, 0.8f, 1}, kGreen{0.2f, 0.6f, 0.2f, 1};

// A source that tells how many views observe its geometry.
class ObservedProbe : public RenderProbe {
public:
  static std::shared_ptr<ObservedProbe> Make(const CoordRect &frame, const igColor &fill) {
    auto view = IView::Create<ObservedProbe>();
    view->fill = fill;
    view->SetFrame(frame, CoordRect::kZero, Zenth::Coord::kZero);
    return view;
  }
  std::size_t Observers() const { return m_geometryObservers.size(); }
};

// Counts the images drawn into it.
class ImageCountingGraphics : public NullGraphics {
public:
  void DrawImage(const CoordRect &, IImage *) override { ++images; }
  int images = 0;
};

// A window with a white back view, a shadow below a source card, and the source.
struct ShadowScene {
  explicit ShadowScene(const CoordRect &sourceFrame = {40, 30, 80, 50}, float ratio = 1,
                       const CoordRect &window = {0, 0, 200, 160}) {
    top = WindowOfRatio::Make(window, ratio);
    back = RenderProbe::Make("back", window, kWhite);
    source = ObservedProbe::Make(sourceFrame, kBlue);
    shadow = IView::Create<ShadowView>();
    top->AddChild(back);
    top->AddChild(shadow);
    top->AddChild(source);
    shadow->Init(source.get());
  }

  // Draws the shadow view alone, which builds its mask.
  int DrawShadow() {
    ImageCountingGraphics graphics;
    shadow->DrawView(&graphics, shadow->GetBounds());
    return graphics.images;
  }

  std::shared_ptr<WindowOfRatio> top;
  std::shared_ptr<RenderProbe> back;
  std::shared_ptr<ObservedProbe> source;
  std::shared_ptr<ShadowView> shadow;
};

Raster RenderWindow(ShadowScene &scene) {
  const CoordRect bounds = scene.top->GetBounds();
  Raster raster(bounds.width.AsInt(), bounds.height.AsInt());
  CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
  Zenth::CoordRectQuickList whole;
  whole.Append(bounds);
  scene.top->UpdateRectListToAncestor(scene.top.get(), &graphics, whole);
  return raster;
}

// The shape's alpha blurred as the shadow's is, in the raw bits' layout.
std::vector<unsigned char> BlurredShape(const std::vector<CoordRect> &shape, int width, int height,
                                        int &blurredWidth, int &blurredHeight) {
  std::vector<unsigned char> bits(static_cast<std::size_t>(width * height * 4), 0);
  for (const CoordRect &rect : shape)
    for (int y = rect.y.AsInt(); y < rect.Bottom().AsInt(); ++y)
      for (int x = rect.x.AsInt(); x < rect.Right().AsInt(); ++x)
        bits[static_cast<std::size_t>((y * width + x) * 4 + 3)] = 255;
  std::unique_ptr<CGImagePT> image(CGImagePT::CreateWithBGRABits(
      bits.data(), width, height, static_cast<unsigned long long>(width) * 4));
  std::unique_ptr<AlphaSpriteImage> blurred(
      CreateConvolvedIImageWithCSSGausianBlur(image.get(), 8, {}, false, false, false, 1));
  long long w = 0, h = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *raw = blurred->GetRawBitsAsBGRA(w, h, rowBytes, byteCount);
  std::vector<unsigned char> alpha(static_cast<std::size_t>(w * h));
  for (long long y = 0; y < h; ++y)
    for (long long x = 0; x < w; ++x)
      alpha[static_cast<std::size_t>(y * w + x)] = raw[y * rowBytes + x * 4 + 3];
  blurred->DestroyRawBits(raw);
  blurredWidth = static_cast<int>(w);
  blurredHeight = static_cast<int>(h);
  return alpha;
}

// White, the blurred shape in the shadow colour at (x, y), then the views on top.
Raster ReferenceWindow(int width, int height, const std::vector<unsigned char> &mask, int maskWidth,
                       int maskHeight, double maskX, double maskY, const igColor &shadowColour,
                       const std::vector<std::pair<CoordRect, igColor>> &views) {
  Raster raster(width, height);
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, maskWidth);
  std::vector<unsigned char> a8(static_cast<std::size_t>(stride * maskHeight), 0);
  for (int y = 0; y < maskHeight; ++y)
    for (int x = 0; x < maskWidth; ++x)
      a8[static_cast<std::size_t>(y * stride + x)] =
          mask[static_cast<std::size_t>(y * maskWidth + x)];
  cairo_surface_t *maskSurface = cairo_image_surface_create_for_data(a8.data(), CAIRO_FORMAT_A8,
                                                                     maskWidth, maskHeight, stride);
  cairo_set_source_rgba(cairo, shadowColour.red, shadowColour.green, shadowColour.blue,
                        shadowColour.alpha);
  cairo_mask_surface(cairo, maskSurface, maskX, maskY);
  cairo_surface_destroy(maskSurface);
  for (const auto &[rect, colour] : views) {
    cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
    cairo_fill(cairo);
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

} // namespace

TEST(ShadowViewTest, TheBlurRadiusIsAtLeastOneAndOnlyAChangeRebuilds) {
  ShadowScene scene;
  for (int radius : {0, -3}) {
    scene.shadow->SetBlurRadius(radius);
    EXPECT_EQ(scene.shadow->GetBlurRadius(), 1) << radius;
  }
  ASSERT_EQ(scene.DrawShadow(), 1);
  ASSERT_NE(scene.shadow->GetShadowImage(), nullptr);
  scene.shadow->SetBlurRadius(1);
  EXPECT_NE(scene.shadow->GetShadowImage(), nullptr);
  scene.shadow->SetBlurRadius(-7);
  EXPECT_NE(scene.shadow->GetShadowImage(), nullptr);
}

TEST(ShadowViewTest, OnlyGeometryAndShadowParametersDropTheMask) {
  const struct {
    const char *name;
    bool drops;
    std::function<void(ShadowScene &)> change;
  } cases[] = {
      {"the colour", false, [](ShadowScene &scene) { scene.shadow->SetShadowColor(kGreen); }},
      {"the same radius", false, [](ShadowScene &scene) { scene.shadow->SetBlurRadius(8); }},
      {"placing again", false,
       [](ShadowScene &scene) { scene.shadow->SynchronizePositioningToSourceView(); }},
      {"the source moves", true,
       [](ShadowScene &scene) {
         scene.source->SetFrame({50, 30, 80, 50}, CoordRect::kZero, Zenth::Coord::kZero);
       }},
      {"an ancestor is rescaled", true,
       [](ShadowScene &scene) {
         scene.top->SetAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 2));
       }},
      {"the view is attached again", true,
       [](ShadowScene &scene) {
         scene.shadow->RemoveFromParent();
         scene.top->AddChild(scene.shadow);
       }},
      {"the radius", true, [](ShadowScene &scene) { scene.shadow->SetBlurRadius(4); }},
      {"the full hierarchy", true,
       [](ShadowScene &scene) { scene.shadow->SetGenerateShadowForFullSourceViewHierarchy(true); }},
      {"spread and offset", true,
       [](ShadowScene &scene) {
         scene.shadow->SetAutoUpdateShadowSpreadAndOffset(true, {1.1, 1.1}, {0, 4});
       }},
      {"the transformation", true,
       [](ShadowScene &scene) {
         scene.shadow->SetAutoUpdateShadowViewTransformation(
             true, Coord3x3Matrix::CreateAffineTranslation(2, 3));
       }},
      {"invalidation", true, [](ShadowScene &scene) { scene.shadow->InvalidateShadowImage(); }},
  };
  for (const auto &testCase : cases) {
    ShadowScene scene;
    ASSERT_EQ(scene.DrawShadow(), 1) << testCase.name;
    const AlphaSpriteImage *mask = scene.shadow->GetShadowImage();
    ASSERT_NE(mask, nullptr) << testCase.name;
    testCase.change(scene);
    if (testCase.drops)
      EXPECT_EQ(scene.shadow->GetShadowImage(), nullptr) << testCase.name;
    else
      EXPECT_EQ(scene.shadow->GetShadowImage(), mask) << testCase.name;
    // The next draw makes it again, in the colour of the moment.
    EXPECT_EQ(scene.DrawShadow(), 1) << testCase.name;
    EXPECT_EQ(scene.shadow->GetShadowImage()->GetConstantColor(),
              testCase.name == std::string("the colour") ? kGreen : igColor(0.3f, 0.3f, 0.3f, 1))
        << testCase.name;
  }
}

TEST(ShadowViewTest, TheViewFollowsTheSourceAndTheOffsetComesAtTheNextRebuild) {
  ShadowScene scene;
  // Init places the shadow right under the source, grown by the padding of r = 8 (12).
  EXPECT_EQ(scene.shadow->GetFrame(), (CoordRect{28, 18, 104, 74}));
  scene.shadow->SynchronizePositioningToSourceView();
  EXPECT_EQ(scene.shadow->GetFrame(), (CoordRect{33, 23, 104, 74}));
  scene.source->SetFrame({60, 40, 80, 50}, CoordRect::kZero, Zenth::Coord::kZero);
  EXPECT_EQ(scene.shadow->GetFrame(), (CoordRect{53, 33, 104, 74}));
  const ShadowView::RenderValues &values = scene.shadow->GetShadowRenderValues();
  EXPECT_EQ(values.imageRect, (CoordRect{0, 0, 80, 50}));
  // The image in the source's terms: the whole source, whatever the shadow's offset.
  EXPECT_EQ(values.sourceRect, (CoordRect{0, 0, 80, 50}));
  EXPECT_FLOAT_EQ(values.deviceBlurRadius, 8);

  // Spread and offset: scaled by 1.5 about the source's centre, then moved by (10, 0): from
  // (50, 27.5) to (170, 102.5) in the window, widened to whole units.
  scene.shadow->SetAutoUpdateShadowSpreadAndOffset(true, {1.5, 1.5}, {10, 0});
  EXPECT_EQ(scene.shadow->GetFrame(), (CoordRect{50 - 12, 27 - 12, 120 + 24, 76 + 24}));
  // With neither kind of transform there is no shadow: an empty image, never a division by 0.
  scene.shadow->SetAutoUpdateShadowSpreadAndOffset(false, {1.5, 1.5}, {10, 0});
  scene.shadow->SetAutoUpdateShadowViewTransformation(false, Coord3x3Matrix::kIdentity);
  EXPECT_EQ(scene.shadow->GetShadowRenderValues().imageRect.width, 0);
  EXPECT_EQ(scene.DrawShadow(), 0);

  // A shadow view that is never initialised draws nothing.
  auto unbound = IView::Create<ShadowView>();
  scene.top->AddChild(unbound);
  ImageCountingGraphics graphics;
  unbound->DrawView(&graphics, CoordRect{0, 0, 10, 10});
  EXPECT_EQ(graphics.images, 0);
}

TEST(ShadowViewTest, ASourceInAnotherWindowOrGoneGivesNoShadow) {
  ShadowScene scene;
  auto otherWindow = WindowOfRatio::Make({0, 0, 100, 100});
  auto stranger = RenderProbe::Make("stranger", {10, 10, 30, 30});
  otherWindow->AddChild(stranger);
  auto shadow = IView::Create<ShadowView>();
  scene.top->AddChild(shadow);
  shadow->Init(stranger.get());
  EXPECT_FALSE(shadow->SourceViewIsReadyAndValid());
  EXPECT_EQ(shadow->GetFrame(), CoordRect::kZero);
  ImageCountingGraphics graphics;
  shadow->DrawView(&graphics, CoordRect{0, 0, 10, 10});
  EXPECT_EQ(graphics.images, 0);
  EXPECT_EQ(shadow->GetShadowImage(), nullptr);

  // The source dies: no more drawing, the frame is kept.
  const CoordRect frame = scene.shadow->GetFrame();
  scene.source->RemoveFromParent();
  scene.source.reset();
  EXPECT_FALSE(scene.shadow->GetSourceView());
  EXPECT_EQ(scene.DrawShadow(), 0);
  EXPECT_EQ(scene.shadow->GetFrame(), frame);
}

TEST(ShadowViewTest, LargeSourcesAreShadowedAtHalfResolutionAndHugeOnesNotAtAll) {
  const int kFullResolutionSwitch = 36;
  {
    ShadowScene scene({0, 0, 1000, 1000}, 1, {0, 0, 1200, 1200});
    const ShadowView::RenderValues &values = scene.shadow->GetShadowRenderValues();
    EXPECT_EQ(values.imageRect, (CoordRect{0, 0, 500, 500}));
    EXPECT_EQ(values.sourceToImage.m0, 0.5);
    EXPECT_FLOAT_EQ(values.deviceBlurRadius, 4);
    // Padding 6 at half resolution, doubled back to the window's units.
    EXPECT_EQ(values.bounds, (CoordRect{-12, -12, 1024, 1024}));
    EXPECT_EQ(scene.DrawShadow(), 1);

    scene.shadow->SetGenerateShadowForFullSourceViewHierarchy(true);
    EXPECT_EQ(scene.shadow->GetShadowRenderValues().sourceToImage.m0, 1);
    scene.shadow->SetGenerateShadowForFullSourceViewHierarchy(false);
    EXPECT_EQ(scene.shadow->GetShadowRenderValues().sourceToImage.m0, 0.5);

    Zenth::gDebugger.SetBit(kFullResolutionSwitch, true);
    scene.shadow->SetBlurRadius(7);
    Zenth::gDebugger.SetBit(kFullResolutionSwitch, false);
    EXPECT_EQ(scene.shadow->GetShadowRenderValues().sourceToImage.m0, 1);
  }
  {
    // 768 x 768 physical pixels is the most at full resolution: 384 x 384 at two a unit.
    ShadowScene atTheLimit({0, 0, 384, 384}, 2, {0, 0, 400, 400});
    EXPECT_EQ(atTheLimit.shadow->GetShadowRenderValues().sourceToImage.m0, 1);
    ShadowScene beyond({0, 0, 385, 384}, 2, {0, 0, 400, 400});
    EXPECT_EQ(beyond.shadow->GetShadowRenderValues().sourceToImage.m0, 0.5);
  }
  {
    // 4,096 x 4,096 is the most an image may have at one pixel a unit; the whole hierarchy is
    // never halved.
    ShadowScene atTheLimit({0, 0, 4096, 4096}, 1, {0, 0, 5000, 5000});
    atTheLimit.shadow->SetGenerateShadowForFullSourceViewHierarchy(true);
    EXPECT_FALSE(atTheLimit.shadow->GetShadowRenderValues().tooLarge);
    ShadowScene huge({0, 0, 4097, 4096}, 1, {0, 0, 5000, 5000});
    huge.shadow->SetGenerateShadowForFullSourceViewHierarchy(true);
    EXPECT_TRUE(huge.shadow->GetShadowRenderValues().tooLarge);
    EXPECT_EQ(huge.DrawShadow(), 0);
  }
}

TEST(ShadowViewTest, TheFullHierarchyLeavesOutDescendantsClippedByTheirParent) {
  ShadowScene scene;
  auto clipped = RenderProbe::Make("clipped", {60, 40, 100, 100});
  auto loose = RenderProbe::Make("loose", {-10, 20, 30, 10});
  scene.source->AddChild(clipped);
  scene.source->AddChild(loose);
  loose->SetClippedByParent(false);
  auto grandchild = RenderProbe::Make("grandchild", {0, 0, 5, 50});
  loose->AddChild(grandchild);
  grandchild->SetClippedByParent(false);

  EXPECT_EQ(scene.shadow->GetEffectiveBoundsOfSource_inSource(), (CoordRect{0, 0, 80, 50}));
  scene.shadow->SetGenerateShadowForFullSourceViewHierarchy(true);
  // The loose child reaches 10 to the left, its grandchild down to 20 + 50.
  EXPECT_EQ(scene.shadow->GetEffectiveBoundsOfSource_inSource(), (CoordRect{-10, 0, 90, 70}));
  EXPECT_EQ(scene.shadow->GetEffectiveBoundsOfSourceInTermsOfView(scene.top.get()),
            (CoordRect{30, 30, 90, 70}));
}

TEST(ShadowViewTest, NeverTakesAHitStopsObservingWhenDestroyedAndSaysIfVisible) {
  ShadowScene scene;
  const CoordRect bounds = scene.shadow->GetBounds();
  EXPECT_FALSE(scene.shadow->HitTest({bounds.x + 20, bounds.y + 20}));
  EXPECT_FALSE(scene.shadow->HitTest(bounds, false));
  EXPECT_TRUE(scene.shadow->HasExplicitBounds());

  EXPECT_NE(scene.shadow->DebugStr().find(" visible: 1]"), std::string::npos)
      << scene.shadow->DebugStr();
  scene.shadow->SetVisible(false);
  EXPECT_NE(scene.shadow->DebugStr(false, false).find(" visible: 0"), std::string::npos);

  // The frame follows the source, not the autoresizing mask.
  scene.shadow->SetAutoresizingMask(0x3f);
  EXPECT_EQ(scene.shadow->GetAutoresizingMask(), 0u);

  EXPECT_EQ(scene.source->Observers(), 1u);
  scene.shadow->RemoveFromParent();
  scene.shadow.reset();
  EXPECT_EQ(scene.source->Observers(), 0u);
  scene.source->SetFrame({0, 0, 10, 10}, CoordRect::kZero, Zenth::Coord::kZero);
}

TEST(ShadowViewTest, AWindowDrawsTheBlurredSourceInTheShadowColour) {
  // One card: the shadow is the card's alpha blurred, placed 5 down and right of it.
  {
    ShadowScene scene;
    scene.shadow->SynchronizePositioningToSourceView();
    int maskWidth = 0, maskHeight = 0;
    const std::vector<unsigned char> mask =
        BlurredShape({{0, 0, 80, 50}}, 80, 50, maskWidth, maskHeight);
    const Raster reference =
        ReferenceWindow(200, 160, mask, maskWidth, maskHeight, 45 - 12, 35 - 12,
                        scene.shadow->GetShadowColor(), {{{40, 30, 80, 50}, kBlue}});
    EXPECT_TRUE(
        tbx_test::renderingsMatch(RenderWindow(scene), reference, 2, kPictures, "shadow-view"));
  }
  // A subtree: a child hangs out of the card's bottom right; the shadow takes its shape too.
  {
    ShadowScene scene;
    auto child = RenderProbe::Make("child", {60, 35, 40, 30}, kGreen);
    scene.source->AddChild(child);
    child->SetClippedByParent(false);
    scene.shadow->SetShadowColor({0.1f, 0.1f, 0.3f, 0.8f});
    scene.shadow->SetGenerateShadowForFullSourceViewHierarchy(true);
    int maskWidth = 0, maskHeight = 0;
    const std::vector<unsigned char> mask =
        BlurredShape({{0, 0, 80, 50}, {60, 35, 40, 30}}, 100, 65, maskWidth, maskHeight);
    const Raster reference = ReferenceWindow(
        200, 160, mask, maskWidth, maskHeight, 45 - 12, 35 - 12, scene.shadow->GetShadowColor(),
        {{{40, 30, 80, 50}, kBlue}, {{100, 65, 40, 30}, kGreen}});
    EXPECT_TRUE(tbx_test::renderingsMatch(RenderWindow(scene), reference, 2, kPictures,
                                          "shadow-view-subtree"));
  }
}
