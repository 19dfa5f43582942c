// Nine-slice image boxes: the geometry of every section for a worked example, a centre wider than
// its destination, tile lengths, repeat options, empty centres; and boxes drawn through the Core
// Graphics back end against cairo drawing the same sections, every option in several sizes.
#include "views/graphics/ImagedBox.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Box = IGraphics::ImagedBox;
using tbx_test::Raster;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/imaged-boxes";

// Left to right and, below, top to bottom: the worked example uses the position in these arrays as
// an index into its edge lists, so the order matters.
constexpr Box::HorizPos kColumns[] = {Box::kLeft, Box::kCentre, Box::kRight};
constexpr Box::VertPos kRows[] = {Box::kTop, Box::kMiddle, Box::kBottom};
constexpr Box::DrawOption kOptions[] = {Box::kDrawOptionTileCentred, Box::kDrawOptionTileWhole,
                                        Box::kDrawOptionStretch};

// A 30 x 30 frame image: every pixel a different colour, so that a misplaced part shows.
std::vector<unsigned char> framePixels() {
  // The first byte follows x and the second y, in steps of 8 up to 232, which still fits a byte.
  // The third alternates like a chessboard, so neighbouring pixels differ strongly and a shift by
  // one pixel is visible.
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      pixels.insert(pixels.end(),
                    {static_cast<unsigned char>(8 * x), static_cast<unsigned char>(8 * y),
                     static_cast<unsigned char>((x + y) % 2 ? 255 : 90), 255});
  return pixels;
}

std::shared_ptr<IImage> frameImage() {
  // Rows are 120 bytes apart: 30 pixels of 4 bytes without padding.
  std::vector<unsigned char> pixels = framePixels();
  return std::shared_ptr<IImage>(CGImagePT::CreateWithBGRABits(pixels.data(), 30, 30, 120));
}

// Both centres are given as x, y, width and height. The source centre is measured in the 30 x 30
// image, the destination centre from the corner of the rect that is later drawn into.
Box boxOf(const CoordRect &sourceCentre, const CoordRect &destinationCentre,
          Box::DrawOption horizontal = Box::kDrawOptionStretch,
          Box::DrawOption vertical = Box::kDrawOptionStretch) {
  Box box;
  box.SetImage(frameImage());
  box.sourceCentre = sourceCentre;
  box.destinationCentre = destinationCentre;
  box.horizontalOption = horizontal;
  box.verticalOption = vertical;
  return box;
}

void expectRect(const CoordRect &rect, double x, double y, double width, double height) {
  // The comparison is exact, without a tolerance, so callers choose numbers whose results are
  // exact in binary, such as 9.5.
  EXPECT_EQ(rect, CoordRect(x, y, width, height))
      << "(" << rect.x.Value() << ", " << rect.y.Value() << ", " << rect.width.Value() << ", "
      << rect.height.Value() << ")";
}

std::string testName() {
  // GoogleTest has a current test only while one is running, and the pointer is null otherwise, so
  // call this from a test body and not from a static initialiser.
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

} // namespace

TEST(ImagedBox, TheWorkedExampleGivesEveryRect) {
  // The destination centre runs from 10 to 90 across and from 10 to 50 down, which leaves 10 on
  // every side of the 100 x 60 destination below.
  const Box box = boxOf(CoordRect(10, 10, 10, 10), CoordRect(10, 10, 80, 40));
  const CoordRect destination(0, 0, 100, 60);
  // Column and row edges: source 0, 10, 20, 30 both ways; destination 0, 10, 90, 100 across
  // and 0, 10, 50, 60 down.
  const double sourceEdges[] = {0, 10, 20, 30};
  const double acrossEdges[] = {0, 10, 90, 100}, downEdges[] = {0, 10, 50, 60};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(testing::Message() << "section " << column << ", " << row);
      // Each of the nine source parts is 10 x 10, since the centre at 10, 10 cuts the 30 x 30
      // image into equal thirds.
      expectRect(box.GetImageSourceRect(kColumns[column], kRows[row]), sourceEdges[column],
                 sourceEdges[row], 10, 10);
      // A section's size is the distance between neighbouring edges: the centre column is 90 - 10
      // = 80 wide, the middle row 50 - 10 = 40 high.
      expectRect(box.GetDestinationRect(kColumns[column], kRows[row], destination),
                 acrossEdges[column], downEdges[row], acrossEdges[column + 1] - acrossEdges[column],
                 downEdges[row + 1] - downEdges[row]);
    }
  }
}

TEST(ImagedBox, ACentreWiderThanTheDestinationLeavesTheRightColumnEmpty) {
  const Box box = boxOf(CoordRect(10, 10, 10, 10), CoordRect(10, 10, 80, 40));
  for (const Box::VertPos row : kRows) {
    // The centre starts at 10 and would end at 90, beyond the width of 60, so nothing remains for
    // the right column. Its rect is exactly kZero, not one with a position and no width. The
    // heights still fit, as 10 + 40 + 10 = 60, so the rows are not affected.
    EXPECT_EQ(box.GetDestinationRect(Box::kRight, row, CoordRect(0, 0, 60, 60)), CoordRect::kZero);
    EXPECT_NE(box.GetDestinationRect(Box::kCentre, row, CoordRect(0, 0, 60, 60)), CoordRect::kZero);
  }
  // Across, the centre's end at 10 + 80 = 90 lies past the width of 60, and the slice is 0, not
  // the negative remainder of -30.
  EXPECT_EQ(GetVerticalSlice(CoordRect(5, 0, 60, 60), CoordRect(10, 10, 80, 40), 4), 0.0);
  // 7 + 10 + 40 = 57: the destination's own y is included, then the centre's offset and height.
  EXPECT_EQ(GetHorizontalSlice(CoordRect(5, 7, 60, 60), CoordRect(10, 10, 80, 40), 2), 57.0);
}

TEST(ImagedBox, WholeTilesFillAnEdge) {
  // A length of 80 takes 8 tiles of 10 unchanged. A length of 76 would take 7.6 tiles, which
  // rounds to 8, so each tile shrinks to 76 / 8 = 9.5.
  for (const auto &[width, tile] : {std::pair{80.0, 10.0}, std::pair{76.0, 9.5}}) {
    const Box box = boxOf(CoordRect(10, 10, 10, 10), CoordRect(10, 10, width, 40),
                          Box::kDrawOptionTileWhole, Box::kDrawOptionTileWhole);
    // The extra 20 keeps a margin of 10 on both sides, so the centre column is exactly as wide as
    // the centre given above.
    const CoordRect destination(0, 0, width + 20, 60);
    const CoordRect top = box.GetTileOriginRect(Box::kCentre, Box::kTop, destination);
    expectRect(top, 10, 0, tile, 10);
    // The top edge is 10 high in the image and in the destination, hence a factor of 1 in both
    // rounds. The 9.5 comes from rounding the tile count and not from this factor.
    EXPECT_EQ(box.GetImageScaleFactor(Box::kCentre, Box::kTop,
                                      box.GetImageSourceRect(Box::kCentre, Box::kTop),
                                      box.GetDestinationRect(Box::kCentre, Box::kTop, destination)),
              1.0);
  }
  EXPECT_EQ(GetRoundedTileLength(10, 80), 10.0);
  EXPECT_EQ(GetRoundedTileLength(10, 76), 9.5);
  // 3 / 10 rounds to 0 tiles; the count is held at one, which then takes the whole length.
  EXPECT_EQ(GetRoundedTileLength(10, 3), 3.0) << "less than half a tile: one tile";
  // A tile length that is zero, negative, not a number or infinite cannot be counted into 50, so
  // each of these four falls back to a single tile of the full length.
  EXPECT_EQ(GetRoundedTileLength(0, 50), 50.0);
  EXPECT_EQ(GetRoundedTileLength(-4, 50), 50.0);
  EXPECT_EQ(GetRoundedTileLength(NAN, 50), 50.0);
  EXPECT_EQ(GetRoundedTileLength(INFINITY, 50), 50.0);
}

// Whole tiles of the centre start at the centre section's corner, not at the corner the image's
// centre part has in the image, which would put a seam inside the section.
TEST(ImagedBox, TheCentresWholeTilesStartAtTheSectionsOrigin) {
  // The destination centre starts at 20, 15 and the source centre at 10, 10, so a tile placed by
  // the wrong one of the two gives different numbers.
  const Box box = boxOf(CoordRect(10, 10, 10, 10), CoordRect(20, 15, 80, 40),
                        Box::kDrawOptionTileWhole, Box::kDrawOptionTileWhole);
  const CoordRect tile = box.GetTileOriginRect(Box::kCentre, Box::kMiddle, {0, 0, 120, 70});
  EXPECT_EQ(tile.x, 20.0);
  EXPECT_EQ(tile.y, 15.0);
}

TEST(ImagedBox, CentredTilesOfAnEdgeAreScaledToItsThickness) {
  // Top edge 20 high for a source edge 10 high: tiles 20 x 20, centred in the 80-wide edge.
  const Box box = boxOf(CoordRect(10, 10, 10, 10), CoordRect(10, 20, 80, 30),
                        Box::kDrawOptionTileCentred, Box::kDrawOptionStretch);
  const CoordRect destination(0, 0, 100, 60);
  // The edge runs from 10 to 90 with its middle at 50, so a tile 20 wide centred there starts at
  // 40. Repeated, this leaves half a tile at each end: 10 to 20 and 80 to 90.
  expectRect(box.GetTileOriginRect(Box::kCentre, Box::kTop, destination), 40, 0, 20, 20);
  // A stretched edge's tile is the edge.
  expectRect(box.GetTileOriginRect(Box::kLeft, Box::kMiddle, destination), 0, 20, 10, 30);
  // A corner is stretched whatever the options, so its tile is the corner section itself, 10 x 20
  // here.
  expectRect(box.GetTileOriginRect(Box::kLeft, Box::kTop, destination), 0, 0, 10, 20);
}

TEST(ImagedBox, RepeatOptionsBySection) {
  for (const Box::DrawOption horizontal : kOptions) {
    for (const Box::DrawOption vertical : kOptions) {
      const Box box =
          boxOf(CoordRect(10, 10, 10, 10), CoordRect(10, 10, 80, 40), horizontal, vertical);
      for (const Box::HorizPos column : {Box::kLeft, Box::kRight})
        for (const Box::VertPos row : {Box::kTop, Box::kBottom})
          EXPECT_EQ(box.GetRepeatForSection(column, row), Box::kDrawOptionStretch);
      // The top and bottom edges run across and follow the horizontal option; the left and right
      // edges run down and follow the vertical one.
      EXPECT_EQ(box.GetRepeatForSection(Box::kCentre, Box::kTop), horizontal);
      EXPECT_EQ(box.GetRepeatForSection(Box::kCentre, Box::kBottom), horizontal);
      EXPECT_EQ(box.GetRepeatForSection(Box::kLeft, Box::kMiddle), vertical);
      EXPECT_EQ(box.GetRepeatForSection(Box::kRight, Box::kMiddle), vertical);
      // The centre has one option for both directions. The vertical one wins unless it is stretch:
      // whole across with centred down gives centred, while whole across with stretch down gives
      // whole.
      EXPECT_EQ(box.GetRepeatForSection(Box::kCentre, Box::kMiddle),
                vertical == Box::kDrawOptionStretch ? horizontal : vertical);
    }
  }
}

TEST(ImagedBox, AnEmptySourceCentreScalesEdgesByZeroAndTheRestByOne) {
  const Box box = boxOf(CoordRect(10, 10, 0, 0), CoordRect(10, 10, 80, 40));
  const CoordRect destination(0, 0, 100, 60);
  for (const Box::HorizPos column : kColumns) {
    for (const Box::VertPos row : kRows) {
      // True when exactly one of the two is central, which picks the four edges. For the corners
      // neither is, for the centre both are, and these five expect 1.
      const bool edge = (column == Box::kCentre) != (row == Box::kMiddle);
      EXPECT_EQ(box.GetImageScaleFactor(column, row, box.GetImageSourceRect(column, row),
                                        box.GetDestinationRect(column, row, destination)),
                edge ? 0.0 : 1.0)
          << column << ", " << row;
    }
  }
}

namespace {

// The box drawn section by section by cairo: each section's part of the image, clipped to the
// section, scaled into it or into its tile rect, repeated unless that tile covers the section.
void drawBoxWithCairo(cairo_t *cairo, const Box &box, const CoordRect &destination) {
  // Cairo does not copy this memory, so the vector has to live until the surface is destroyed at
  // the end. With alpha at 255 the premultiplied format needs no conversion of the colours.
  std::vector<unsigned char> pixels = framePixels();
  cairo_surface_t *surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, 30, 30, 120);
  for (const Box::HorizPos column : kColumns) {
    for (const Box::VertPos row : kRows) {
      // The rects come from the box itself, so this drawing checks how sections are painted, not
      // where they lie; the geometry tests above cover that.
      const CoordRect section = box.GetDestinationRect(column, row, destination);
      const CoordRect source = box.GetImageSourceRect(column, row);
      // Without this check an empty source part would have to be scaled by a division by zero.
      if (section.IsEmpty() || source.IsEmpty())
        continue;
      const bool stretched = box.GetRepeatForSection(column, row) == Box::kDrawOptionStretch;
      // A stretched section is its own tile, so the image part is scaled to fill it exactly.
      const CoordRect tile = stretched ? section : box.GetTileOriginRect(column, row, destination);
      // A tile that covers its section is drawn once, not repeated.
      const bool once =
          stretched || (tile.x <= section.x && tile.y <= section.y &&
                        tile.Right() >= section.Right() && tile.Bottom() >= section.Bottom());
      // Repeating would let the filter blend the opposite border of the image part into a
      // section's outer pixels. Padding continues the border pixels instead, which suits a part
      // that is drawn once.
      graphics_test::paintImagePart(cairo, surface, section, source, tile,
                                    once ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    }
  }
  cairo_surface_destroy(surface);
}

} // namespace

TEST(ImagedBox, BoxesDrawTheirSectionsAsCairoDoes) {
  struct Size {
    CoordRect destination, destinationCentre;
  };
  // The second has equal margins of 10 but starts off the origin. The third has margins of 8 left,
  // 12 right, 12 above and 18 below, so its edges are scaled from the 10 pixels of the image. All
  // three fit the 100 x 80 canvas.
  const Size sizes[] = {
      {CoordRect(0, 0, 100, 60), CoordRect(10, 10, 80, 40)},
      {CoordRect(6, 4, 76, 50), CoordRect(10, 10, 56, 30)},
      {CoordRect(3, 2, 90, 70), CoordRect(8, 12, 70, 40)},
  };
  for (const Size &size : sizes) {
    for (const Box::DrawOption horizontal : kOptions) {
      for (const Box::DrawOption vertical : kOptions) {
        const Box box =
            boxOf(CoordRect(10, 10, 10, 10), size.destinationCentre, horizontal, vertical);
        for (const graphics_test::Variant &variant : graphics_test::kVariants) {
          // The name holds the width as the only trace of the size, which tells 100, 76 and 90
          // apart; a further size needs a width of its own to get its own name.
          const std::string name =
              testName() + "-" + std::to_string(horizontal) + "x" + std::to_string(vertical) + "-" +
              std::to_string(size.destination.width.AsInt()) + "-" + variant.name;
          SCOPED_TRACE(name);
          EXPECT_TRUE(tbx_test::renderingsMatch(
              graphics_test::render(
                  variant, 100, 80,
                  [&](IGraphics &graphics) { graphics.DrawImagedBox(size.destination, box); }),
              graphics_test::reference(
                  variant, 100, 80,
                  [&](cairo_t *cairo) { drawBoxWithCairo(cairo, box, size.destination); }),
              2, kPictures, name));
        }
      }
    }
  }
}

TEST(ImagedBox, AnEmptyCentreColumnOfTheImageLeavesItsSectionsUndrawn) {
  // The source centre has no width: the centre column has no image part; the left and right
  // columns still draw.
  const Box box = boxOf(CoordRect(10, 10, 0, 10), CoordRect(10, 10, 80, 40));
  Raster drawn(100, 60), expected(100, 60);
  {
    // The inner block ends the life of the graphics before the pixels are compared.
    CGGraphics graphics(drawn.data(), 100, 60, drawn.rowBytes(), false);
    graphics.DrawImagedBox(CoordRect(0, 0, 100, 60), box);
  }
  cairo_surface_t *surface = expected.createSurface();
  cairo_t *cairo = cairo_create(surface);
  drawBoxWithCairo(cairo, box, CoordRect(0, 0, 100, 60));
  // Context and surface are released before expected is read, so cairo has finished with it.
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(tbx_test::renderingsMatch(drawn, expected, 2, kPictures, testName()));
  // The pixel 50, 30 lies in the centre section, 10 to 90 by 10 to 50, and keeps its initial 0.
  // The other two lie in the left edge and the bottom right corner, which have image parts.
  EXPECT_EQ(drawn.pixel(50, 30), 0u);
  EXPECT_NE(drawn.pixel(5, 30), 0u);
  EXPECT_NE(drawn.pixel(95, 55), 0u);
}
