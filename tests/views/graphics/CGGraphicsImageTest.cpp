// Images drawn through the Core Graphics back end: whole, from part of them and tiled against cairo
// drawing the same (four ways each), flipped and upright images into graphics of both senses,
// the tile rect that covers its clip, image draw modes, images of other kinds, alpha-sprite images
// under a rotation, and translucent gradients on printed pages.
#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/DrawMode.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using graphics_test::kVariants;
using graphics_test::Variant;
using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;
using Zenth::CoordSize;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/cg-graphics-images";
// Not square, so that swapping width and height anywhere would show.
constexpr int kWidth = 60, kHeight = 40;
constexpr int kImageWidth = 8, kImageHeight = 6;
// Alpha first within little-endian 32-bit words puts the bytes in memory as blue, green, red,
// alpha. Read as a word, a pixel has its alpha in the top eight bits, so opaque red is 0xFFFF0000
// and a shift by 24 gives the alpha.
constexpr CGBitmapInfo kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// Call it from a running test only: outside one, googletest has no current test and returns null.
std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// An 8 x 6 picture of distinct colours (straight alpha), translucent in its last column.
std::vector<unsigned char> picturePixels() {
  // Bytes go in as blue, green, red, alpha. Blue grows by 30 a column and green by 40 a row,
  // reaching 210 and 200, so a picture that is mirrored, turned over or shifted by a pixel differs
  // from the right one.
  std::vector<unsigned char> pixels;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x)
      pixels.insert(pixels.end(),
                    {static_cast<unsigned char>(30 * x), static_cast<unsigned char>(40 * y), 200,
                     static_cast<unsigned char>(x == kImageWidth - 1 ? 120 : 255)});
  return pixels;
}

std::unique_ptr<CGImagePT> uprightImage() {
  // The rows are packed without padding, 8 * 4 = 32 bytes each, the same stride the cairo surface
  // below uses.
  std::vector<unsigned char> pixels = picturePixels();
  return std::unique_ptr<CGImagePT>(
      CGImagePT::CreateWithBGRABits(pixels.data(), kImageWidth, kImageHeight, kImageWidth * 4));
}

// The same picture kept the other way up, as a flipped image keeps it.
std::unique_ptr<CGImagePT> flippedImage() {
  std::unique_ptr<CGImagePT> upright = uprightImage();
  // Two things have to agree: the rows are really turned over in this copy, and the image is told
  // so by the flag on the next line. With just one of them the picture would appear upside down.
  CGImageRef turned = CopyCGImageFromCGImage(upright->GetCGImage(), true);
  auto image = std::make_unique<CGImagePT>(turned, true, 1.0);
  // The copy function hands over a reference, which is given back here once the image has been
  // built from it.
  CGImageRelease(turned);
  return image;
}

// The picture as cairo draws it (its premultiplied pixels, the top row first).
struct PictureSurface {
  PictureSurface() : pixels(picturePixels()) {
    // cairo's ARGB32 format expects colours already multiplied by alpha. In the last column red
    // becomes (121 * 200) >> 8 = 94, while with alpha 255 the factor is 256 / 256 and the colours
    // stay as they are.
    for (size_t pixel = 0; pixel < pixels.size(); pixel += 4)
      for (int channel = 0; channel < 3; ++channel)
        pixels[pixel + channel] =
            static_cast<unsigned char>(((pixels[pixel + 3] + 1) * pixels[pixel + channel]) >> 8);
    // cairo does not copy these bytes but goes on reading them, so the vector must neither be
    // resized nor die before the surface.
    surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kImageWidth,
                                                  kImageHeight, kImageWidth * 4);
  }
  // The destructor's body runs before the members are destroyed, so the surface is gone before its
  // pixels are freed.
  ~PictureSurface() { cairo_surface_destroy(surface); }
  std::vector<unsigned char> pixels;
  cairo_surface_t *surface;
};

// source is the part of the picture to use, in image pixels, and tile is where one copy of it
// lands. Drawing it once passes the destination as the tile and pads at the edges; tiling passes a
// smaller tile and repeats.
void paintPicture(cairo_t *cairo, const CoordRect &destination, const CoordRect &source,
                  const CoordRect &tile, cairo_extend_t extend) {
  // Built at the first call and shared by later ones, since the picture never changes.
  static PictureSurface picture;
  graphics_test::paintImagePart(cairo, picture.surface, destination, source, tile, extend);
}

// One drawing made in two ways: by the graphics under test and by cairo. Both functions use the
// same coordinates, and the variant they are rendered under is applied outside them.
struct ImageScene {
  const char *name;
  // Used for the name of the comparison; the draw function already holds its choice of image.
  bool flippedImage;
  graphics_test::SceneDrawing draw;
  graphics_test::ReferenceDrawing reference;
};

const CoordRect kWhole(0, 0, kImageWidth, kImageHeight);
// Columns 2 to 5 and rows 1 to 3. No side touches the picture's border, so a wrong offset on
// either axis brings in colours that do not belong.
const CoordRect kPart(2, 1, 4, 3);

std::vector<ImageScene> scenes() {
  std::vector<ImageScene> list;
  for (const bool flipped : {false, true}) {
    // Captures flipped by value because the drawings run after this loop has ended. Each drawing
    // makes a new image, which lives until the end of the statement that draws it.
    auto image = [flipped]() -> std::shared_ptr<CGImagePT> {
      return flipped ? flippedImage() : uprightImage();
    };
    // The reference does not depend on flipped: how an image stores its rows must make no
    // difference to what is seen. The picture is stretched by 5 across and 4 down, so swapped
    // scales would show as well.
    list.push_back({"DrawImage", flipped,
                    [image](IGraphics &graphics) {
                      graphics.DrawImage(CoordRect(7, 5, 40, 24), image().get());
                    },
                    [](cairo_t *cairo) {
                      paintPicture(cairo, CoordRect(7, 5, 40, 24), kWhole, CoordRect(7, 5, 40, 24),
                                   CAIRO_EXTEND_PAD);
                    }});
    // Four by three pixels stretched to 30 x 27, by 7.5 and 9. Pixel borders fall between whole
    // coordinates here, unlike in the scene before.
    list.push_back({"DrawImageFromRect", flipped,
                    [image](IGraphics &graphics) {
                      graphics.DrawImageFromRect(CoordRect(10, 4, 30, 27), image().get(), kPart);
                    },
                    [](cairo_t *cairo) {
                      paintPicture(cairo, CoordRect(10, 4, 30, 27), kPart, CoordRect(10, 4, 30, 27),
                                   CAIRO_EXTEND_PAD);
                    }});
    // The tile's corner (9, 6) lies inside the destination, which begins at (3, 2). The pattern
    // has to continue to the left and upwards from it, and the copies along the border are cut
    // off.
    list.push_back({"DrawTiledImageFromRect", flipped,
                    [image](IGraphics &graphics) {
                      graphics.DrawTiledImageFromRect(CoordRect(3, 2, 50, 33), image().get(), kPart,
                                                      CoordRect(9, 6, 12, 9));
                    },
                    [](cairo_t *cairo) {
                      paintPicture(cairo, CoordRect(3, 2, 50, 33), kPart, CoordRect(9, 6, 12, 9),
                                   CAIRO_EXTEND_REPEAT);
                    }});
    list.push_back({"TransformedImage", flipped,
                    [image](IGraphics &graphics) {
                      // The rotation is the right-hand factor and so acts on points first: the
                      // image turns about its own origin, by 0.4 radians, and is then moved to
                      // (30, 4).
                      graphics.ConcatenateAffineTransform(
                          Coord3x3Matrix::CreateAffineTranslation(30, 4) *
                          Coord3x3Matrix::CreateAffineRotation(0.4));
                      graphics.DrawImage(CoordRect(0, 0, 24, 18), image().get());
                    },
                    [](cairo_t *cairo) {
                      // The same transform in cairo, where the call made last acts on points
                      // first; swapping these two lines would swing the image round the canvas
                      // origin instead.
                      cairo_translate(cairo, 30, 4);
                      cairo_rotate(cairo, 0.4);
                      paintPicture(cairo, CoordRect(0, 0, 24, 18), kWhole, CoordRect(0, 0, 24, 18),
                                   CAIRO_EXTEND_PAD);
                    }});
  }
  return list;
}

// A bitmap context whose user space is the library's (flipped), and its graphics.
struct FlippedBitmap {
  // The context draws straight into the raster's memory, so the raster can be read without copying
  // anything back.
  FlippedBitmap(int width, int height) : raster(width, height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    context =
        CGBitmapContextCreate(raster.data(), width, height, 8, raster.rowBytes(), space, kBGRA);
    CGColorSpaceRelease(space);
    // Core Graphics puts the origin at the bottom left with y upwards. Moving up by the height and
    // then negating y puts it at the top left: with a height of 16, y = 4 becomes 12 from the
    // bottom. The last argument below tells the graphics that this has been done.
    CGContextTranslateCTM(context, 0, height);
    CGContextScaleCTM(context, 1, -1);
    graphics = std::make_unique<CGGraphics>(context, raster.data(), kBGRA, width, height,
                                            raster.rowBytes(), true);
  }
  ~FlippedBitmap() {
    // The graphics goes first because it uses the context. Left to the member's own destruction it
    // would go after the release, since members are destroyed once this body has run.
    graphics.reset();
    CGContextRelease(context);
  }
  Raster raster;
  CGContextRef context;
  std::unique_ptr<CGGraphics> graphics;
};

// An image of no kind the back end knows.
class ForeignImage : public IImage {
public:
  IGraphics *CreateIGraphics() override { return nullptr; }
  CoordSize Size() override { return {4, 4}; }
  CoordSize PixelSize() override { return {4, 4}; }
  IImage *Clone() override { return new ForeignImage; }
  // The parentheses after the array zero it. The buffer then belongs to the caller, who has to
  // return it through DestroyRawBits, where delete[] matches this new[].
  unsigned char *GetRawBitsAsBGRA(long long &width, long long &height, unsigned long long &rowBytes,
                                  unsigned long long &byteCount) override {
    width = height = 4;
    byteCount = GetNumBytesForRawBGRABits(rowBytes, 4, 4);
    return new unsigned char[byteCount]();
  }
  void DestroyRawBits(unsigned char *bits) override { delete[] bits; }
  Zenth::Coord EffectiveScaling() override { return 1; }
};

// Compares whole 32-bit pixels, so a changed alpha counts as much as a changed colour. It stops at
// the first difference.
bool allPixelsAre(const Raster &raster, uint32_t value) {
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x)
      if (raster.pixel(x, y) != value)
        return false;
  return true;
}

} // namespace

TEST(CGGraphicsImages, ImagesMatchCairoDrawingThem) {
  for (const ImageScene &scene : scenes()) {
    for (const Variant &variant : kVariants) {
      // The name joins scene, kind of image and variant, so that each combination has a name of
      // its own in the comparison and in the trace of a failure.
      const std::string name =
          std::string(scene.name) + (scene.flippedImage ? "-flipped-image-" : "-") + variant.name;
      SCOPED_TRACE(name);
      EXPECT_TRUE(tbx_test::renderingsMatch(
          graphics_test::render(variant, kWidth, kHeight, scene.draw),
          graphics_test::reference(variant, kWidth, kHeight, scene.reference), 2, kPictures, name));
    }
  }
}

TEST(CGGraphicsImages, FlippedAndUprightImagesDrawTheSamePixelsIntoEitherSense) {
  // Each image's picture is drawn through its own graphics, in the library's coordinates.
  auto drawnImage = [](bool flipped) {
    std::unique_ptr<IImage> image(IImage::CreateWithSize({10, 8}, flipped, false, 1));
    std::unique_ptr<IGraphics> graphics(image->CreateIGraphics());
    // Red fills rows 0 to 2 and blue rows 3 to 7. The half-transparent green covers columns 2 to 4
    // and rows 1 to 5, across the seam and off centre, so turning the picture over either way
    // changes it and blending is tested too.
    graphics->SetFillColor({1, 0, 0, 1});
    graphics->DrawRect(kDrawModeFillNonZero, CoordRect(0, 0, 10, 3));
    graphics->SetFillColor({0, 0, 1, 1});
    graphics->DrawRect(kDrawModeFillNonZero, CoordRect(0, 3, 10, 5));
    graphics->SetFillColor({0, 1, 0, 0.5});
    graphics->DrawRect(kDrawModeFillNonZero, CoordRect(2, 1, 3, 5));
    return image;
  };
  auto drawInto = [](IGraphics &graphics, IImage *image) {
    // The 10 x 8 image is drawn at its own size on whole pixels. Nothing has to be interpolated,
    // which is why the comparisons below can demand equality.
    graphics.DrawImage(CoordRect(5, 4, 10, 8), image);
  };
  const std::unique_ptr<IImage> upright = drawnImage(false), flipped = drawnImage(true);
  Raster expected(20, 16);
  {
    CGGraphics graphics(expected.data(), 20, 16, expected.rowBytes(), false);
    drawInto(graphics, upright.get());
  }
  // Ties the expected picture to a known colour; otherwise all four combinations could be upside
  // down alike and still agree. Pixel (6, 5) is (1, 1) of the image: in the red band and left of
  // the green.
  EXPECT_EQ(expected.pixel(6, 5), 0xFFFF0000u) << "red at the top";
  // Both images are drawn into both kinds of target. The flipped target lays its user space over
  // the same raster layout, so its pixels can be compared with the upright ones directly.
  for (IImage *image : {upright.get(), flipped.get()}) {
    Raster uprightTarget(20, 16);
    {
      CGGraphics graphics(uprightTarget.data(), 20, 16, uprightTarget.rowBytes(), false);
      drawInto(graphics, image);
    }
    FlippedBitmap flippedTarget(20, 16);
    drawInto(*flippedTarget.graphics, image);
    // A largest difference of 0 means that every pixel is equal.
    EXPECT_EQ(tbx_test::compareRenderings(uprightTarget, expected, 0, kPictures, "upright-target")
                  .largest,
              0);
    EXPECT_EQ(
        tbx_test::compareRenderings(flippedTarget.raster, expected, 0, kPictures, "flipped-target")
            .largest,
        0);
  }
}

TEST(CGGraphicsImages, ATileRectCoveringTheClipDrawsOnceOtherwiseTiles) {
  struct Case {
    CoordRect tile;
    bool once;
  };
  const CoordRect destination(10, 10, 20, 12);
  // The destination spans 10 to 30 and 10 to 22. A tile that falls short by 0.012 on each side,
  // from 10.012 to 29.988, still counts as covering it. One that starts 0.0126 late, or ends 0.02
  // early at 21.98, does not. A larger tile needs no particular alignment, as the 30 x 30 one
  // shows.
  const Case cases[] = {
      {CoordRect(10, 10, 20, 12), true},       {CoordRect(10.012, 10.012, 19.976, 11.976), true},
      {CoordRect(10.0126, 10, 20, 12), false}, {CoordRect(10, 10, 20, 11.98), false},
      {CoordRect(5, 5, 30, 30), true},         {CoordRect(10, 10, 5, 5), false},
  };
  const std::unique_ptr<CGImagePT> image = uprightImage();
  for (const Case &each : cases) {
    Raster raster(40, 30);
    CGGraphics graphics(raster.data(), 40, 30, raster.rowBytes(), false);
    std::vector<std::string> log;
    // The calls are recorded because the pixels would hardly tell one drawing from a very slightly
    // short tile. The log is detached before it is read and before it goes out of scope, so the
    // context keeps no pointer to it.
    TBXCGContextSetCallLog(graphics.GetCGContext(), &log);
    graphics.DrawTiledImageFromRect(destination, image.get(), kWhole, each.tile);
    TBXCGContextSetCallLog(graphics.GetCGContext(), nullptr);
    bool drawnOnce = false, tiled = false;
    for (const std::string &line : log) {
      // rfind with position 0 tests whether the line starts with the text. The bracket ends the
      // function's name, so a longer name with the same beginning does not match.
      drawnOnce |= line.rfind("CGContextDrawImage(", 0) == 0;
      tiled |= line.rfind("CGContextDrawTiledImage(", 0) == 0;
    }
    EXPECT_EQ(drawnOnce, each.once) << each.tile.x.Value() << ", " << each.tile.width.Value();
    // Checking both flags makes sure that exactly one of the two kinds of drawing took place.
    EXPECT_EQ(tiled, !each.once);
  }
}

TEST(CGGraphicsImages, DrawModeOneReplacesTheDestinationAndLeavesTheBlendModeNormal) {
  const std::unique_ptr<CGImagePT> image = uprightImage();
  using Draw = void (*)(IGraphics &, IImage *);
  // Lambdas without captures convert to plain function pointers, which lets the three ways of
  // drawing an image share one loop. Each of them covers the whole raster at the picture's own
  // size.
  const Draw draws[] = {
      [](IGraphics &graphics, IImage *picture) {
        graphics.DrawImage(CoordRect(0, 0, kImageWidth, kImageHeight), picture);
      },
      [](IGraphics &graphics, IImage *picture) {
        graphics.DrawImageFromRect(CoordRect(0, 0, kImageWidth, kImageHeight), picture, kWhole);
      },
      [](IGraphics &graphics, IImage *picture) {
        graphics.DrawTiledImageFromRect(CoordRect(0, 0, kImageWidth, kImageHeight), picture, kWhole,
                                        kWhole);
      },
  };
  for (const Draw draw : draws) {
    Raster raster(kImageWidth, kImageHeight);
    CGGraphics graphics(raster.data(), kImageWidth, kImageHeight, raster.rowBytes(), false);
    // An opaque blue ground gives every pixel alpha 255, so whether the image replaces or blends
    // can be read from the alpha alone.
    graphics.SetFillColor({0, 0, 1, 1});
    graphics.DrawRect(kDrawModeFillNonZero, kWhole);
    // The state level's first primitive is the image: its save must not keep the copy mode.
    graphics.PushState();
    graphics.SetImageDrawMode(1);
    draw(graphics, image.get());
    graphics.PopState();
    // The picture's last column has alpha 120. Replacing leaves 120 there, while blending over the
    // opaque ground would leave 255.
    const uint32_t translucent = raster.pixel(kImageWidth - 1, 0);
    EXPECT_EQ(translucent >> 24, 120u) << "the image's own alpha, not blended over blue";
    // Drawing goes on blending.
    graphics.SetFillColor({1, 0, 0, 0.5});
    graphics.DrawRect(kDrawModeFillNonZero, CoordRect(kImageWidth - 1, 0, 1, 1));
    EXPECT_GT(raster.pixel(kImageWidth - 1, 0) >> 24, 120u);
  }

  // Any other mode draws as mode 0.
  Raster raster(kImageWidth, kImageHeight);
  CGGraphics graphics(raster.data(), kImageWidth, kImageHeight, raster.rowBytes(), false);
  graphics.SetFillColor({0, 0, 1, 1});
  graphics.DrawRect(kDrawModeFillNonZero, kWhole);
  graphics.SetImageDrawMode(7);
  graphics.DrawImage(kWhole, image.get());
  // Blending alpha 120 over 255 gives 120 + 255 * (1 - 120 / 255) = 255, which tells it apart from
  // the 120 that mode 1 leaves.
  EXPECT_EQ(raster.pixel(kImageWidth - 1, 0) >> 24, 255u);
}

TEST(CGGraphicsImages, NoImageOrAnImageOfAnotherKindDrawsNothing) {
  Raster raster(20, 20);
  CGGraphics graphics(raster.data(), 20, 20, raster.rowBytes(), false);
  ForeignImage foreign;
  // Fully covered in all 16 pixels, so a sprite that was drawn by mistake would mark the raster.
  const std::vector<unsigned char> mask(4 * 4 * 4, 255);
  AlphaSpriteImage sprite(mask.data(), 4, 4, 16);
  graphics.DrawImage(CoordRect(0, 0, 20, 20), nullptr);
  graphics.DrawImage(CoordRect(0, 0, 20, 20), &foreign);
  // The foreign image goes through the whole-image and the part-of-image call. The sprite goes
  // only through the part and tiled calls, because drawn whole it is a supported kind, as the next
  // test shows.
  graphics.DrawImageFromRect(CoordRect(0, 0, 20, 20), &foreign, CoordRect(0, 0, 4, 4));
  graphics.DrawImageFromRect(CoordRect(0, 0, 20, 20), &sprite, CoordRect(0, 0, 4, 4));
  graphics.DrawTiledImageFromRect(CoordRect(0, 0, 20, 20), &sprite, CoordRect(0, 0, 4, 4),
                                  CoordRect(0, 0, 4, 4));
  graphics.DrawImageFromRect(CoordRect(0, 0, 20, 20), nullptr, CoordRect(0, 0, 4, 4));
  // One check after the last call is enough: whatever an earlier call had drawn would still be
  // there.
  EXPECT_TRUE(allPixelsAre(raster, 0));
  std::unique_ptr<IImage> made(graphics.CreateImage({3, 2}, true));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->PixelSize(), CoordSize(3, 2));
  // The cast relies on this back end making images of its own class. The graphics was created
  // unflipped, and the image it makes is expected to be unflipped as well.
  EXPECT_FALSE(static_cast<CGImagePT *>(made.get())->IsFlipped());
}

TEST(CGGraphicsImages, AnAlphaSpriteImageUnderARotationIsDrawnAxisAlignedOverItsBounds) {
  // A mask whose left half is solid and right half half covered.
  std::vector<unsigned char> bits;
  // The colour bytes are zero and just the alpha varies, so the red that appears must come from
  // the constant colour set below. The unequal halves show which way round the sprite lies.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      bits.insert(bits.end(), {0, 0, 0, static_cast<unsigned char>(x < 5 ? 255 : 128)});
  AlphaSpriteImage sprite(bits.data(), 10, 6, 40);
  sprite.SetConstantColor({1, 0, 0, 1});
  // Turns the rect, which is centred on the origin, by 0.5 radians and then moves it to (30, 20),
  // the middle of the raster. Its bounds, about 23.3 x 20.1, fit inside.
  const Coord3x3Matrix turn =
      Coord3x3Matrix::CreateAffineTranslation(30, 20) * Coord3x3Matrix::CreateAffineRotation(0.5);
  const CoordRect rect(-10, -6, 20, 12);
  const CoordRect bounds = rect.BoundingRectUnderTransformation(turn);

  Raster drawn(60, 40), expected(60, 40);
  {
    CGGraphics graphics(drawn.data(), 60, 40, drawn.rowBytes(), false);
    graphics.ConcatenateAffineTransform(turn);
    graphics.DrawImage(rect, &sprite);
    // Drawing the sprite has to set the transform aside for a while; what is drawn afterwards
    // depends on its being restored.
    EXPECT_EQ(graphics.GetAffineTransform(), turn) << "the working transform comes back";
  }
  {
    // The expected picture is made without a transform: the sprite rendered as an ordinary image
    // and stretched over the bounds.
    std::unique_ptr<IImage> rendering(sprite.CreateNonDiscreteIImage(nullptr, false));
    CGGraphics graphics(expected.data(), 60, 40, expected.rowBytes(), false);
    graphics.DrawImage(bounds, rendering.get());
  }
  EXPECT_TRUE(tbx_test::renderingsMatch(drawn, expected, 0, kPictures, testName()));
  // The pixel is (19, 10). Turned back by 0.5 radians it lies about 14 to the left of the rect's
  // centre, beyond its half width of 10, so a rotated sprite would leave it empty. It lies in the
  // solid left half, hence full red.
  EXPECT_EQ(
      drawn.pixel(static_cast<int>(bounds.x.Value()) + 1, static_cast<int>(bounds.y.Value()) + 1),
      0xFFFF0000u)
      << "the bounds' corner is covered: the sprite is not turned";
}

TEST(CGGraphicsImages, TranslucentGradientsOnPrintedPagesGoThroughAnImage) {
  const CoordRect rect(5, 4, 50, 30);
  // Draws the same gradient each time; just the printing flag and the first stop's alpha differ.
  // The log belongs to the caller, so it can be examined after the graphics is gone.
  auto draw = [&](Raster &raster, bool printing, float alpha, std::vector<std::string> &log) {
    CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
    graphics.SetDrawingPrintedPages(printing);
    igGradient gradient;
    gradient.AddColorStop({1, 0, 0, alpha}, 0);
    gradient.AddColorStop({0, 0, 1, 1}, 1);
    // Runs from the rect's top left corner to its bottom right one, 5 + 50 = 55 and 4 + 30 = 34,
    // so the colours vary along both axes.
    graphics.SetGradient(kLinearGradient, gradient, {5, 4}, {55, 34});
    // Recording starts after the gradient has been set up, so the log holds the calls of the
    // drawing itself.
    TBXCGContextSetCallLog(graphics.GetCGContext(), &log);
    graphics.DrawLinearGradientRect(kDrawModeFillNonZero, rect);
    TBXCGContextSetCallLog(graphics.GetCGContext(), nullptr);
  };
  auto called = [](const std::vector<std::string> &log, const std::string &name) {
    for (const std::string &line : log)
      if (line.rfind(name + "(", 0) == 0)
        return true;
    return false;
  };
  Raster printed(60, 40), direct(60, 40), opaque(60, 40);
  std::vector<std::string> printedLog, directLog, opaqueLog;
  // An alpha of 0.999 is translucent as far as the choice of method goes, yet hardly visible. Each
  // of the other two runs changes one condition: not printing, or fully opaque.
  draw(printed, true, 0.999f, printedLog);
  draw(direct, false, 0.999f, directLog);
  draw(opaque, true, 1.0f, opaqueLog);
  // The detour through an image needs both conditions, printing and a translucent stop. With
  // either one missing the gradient is drawn directly.
  EXPECT_TRUE(called(printedLog, "CGContextDrawImage"));
  EXPECT_FALSE(called(printedLog, "CGContextDrawLinearGradient"));
  EXPECT_TRUE(called(directLog, "CGContextDrawLinearGradient"));
  EXPECT_TRUE(called(opaqueLog, "CGContextDrawLinearGradient"));
  EXPECT_FALSE(called(opaqueLog, "CGContextDrawImage"));
  // The detour may change how the gradient reaches the page but not how it looks, so it is
  // compared with the direct drawing of the same colours.
  EXPECT_TRUE(tbx_test::renderingsMatch(printed, direct, 2, kPictures, testName()));
}
