// pictor-scene: builds an example view tree through libPictor (nested views with fills and
// rounded borders, a line of text, a decoded PNG, a card with a soft shadow, stripes seen through
// a round clip), renders it offscreen and writes the PNG.
#include "views/core/ShadowView.h"
#include "views/graphics/CGImagePT.h"
#include "views/scene/QuadrantsImage.h"
#include "views/scene/SceneLayout.h"
#include "views/scene/SceneViews.h"

#include <CoreServices/WholeFileWriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Also returned when rendering fails, before anything is written.
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;
// What an image made from views may have without being cut.
constexpr long long kMaximumSide = 32767;
// 67,108,864 pixels in all, so two sides that each pass the side limit can still be too large
// together.
constexpr long long kMaximumPixels = 8192LL * 8192;

const char kUsage[] = "usage: pictor-scene --width W --height H [--scale 1|2] OUT.png\n"
                      "Renders an example scene of W x H units (2W x 2H pixels at --scale 2) "
                      "and writes it as a PNG.\n";

// Dividing by a float keeps the fraction; integer division would turn every value below 255 into
// 0. Alpha is 1, opaque.
igColor Bytes(int red, int green, int blue) {
  return {red / 255.0f, green / 255.0f, blue / 255.0f, 1};
}

// Returns the exit code so that main can print and leave in one statement. A null reason prints
// the usage alone.
int Usage(const char *reason) {
  if (reason != nullptr)
    std::fprintf(stderr, "pictor-scene: %s\n", reason);
  std::fprintf(stderr, "%s%s", kUsage, kSceneLayoutRules);
  return kExitUsage;
}

int Help() {
  std::printf("%s%s", kUsage, kSceneLayoutRules);
  return 0;
}

// A whole number from 1 to the limit, or 0.
long long PositiveNumber(const char *text) {
  // The text is null when the option is the last argument.
  if (text == nullptr || *text == '\0')
    return 0;
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would reject
  // a good number.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Trailing characters are refused, so "12px" gives 0, as does a number too large for long long.
  // Since 0 is itself not allowed, it can stand for failure.
  if (*end != '\0' || errno != 0 || value <= 0)
    return 0;
  return value;
}

// The order of the AddChild calls on the window is the z-order: panel, shadow, card, clip. The
// tree hangs from the returned window, which the caller must hold while rendering.
std::shared_ptr<SceneWindow> BuildScene(long long width, long long height, int scale) {
  const SceneLayout layout(width, height);
  auto window = SceneWindow::Make({0, 0, static_cast<double>(width), static_cast<double>(height)},
                                  static_cast<float>(scale), Bytes(236, 239, 244));

  auto panel = FilledBox::Make(layout.panel, Bytes(255, 255, 255));
  panel->SetBorder(3, Bytes(44, 82, 130), 10);
  window->AddChild(panel);
  // The panel's children lie in the panel's units.
  auto inPanel = [&layout](Zenth::CoordRect rect) {
    // In a 640 x 480 window the text box at (52, 52) less the panel's (40, 40) becomes (12, 12).
    rect.x = rect.x - layout.panel.x;
    rect.y = rect.y - layout.panel.y;
    return rect;
  };
  panel->AddChild(TextLine::Make(inPanel(layout.textBox), "Pictor", Bytes(20, 20, 20)));
  std::unique_ptr<IImage> quadrants(IImage::CreateFromEncodedRawBits(
      kQuadrantsPNG, kQuadrantsPNGLength, Zenth::QuadChar::kType_Unknown));
  panel->AddChild(PictureView::Make(inPanel(layout.image), std::move(quadrants)));

  // The shadow lies below the card in z-order and follows it.
  auto card = FilledBox::Make(layout.card, Bytes(255, 214, 102));
  auto shadow = IView::Create<ShadowView>();
  window->AddChild(shadow);
  window->AddChild(card);
  shadow->Init(card.get());
  shadow->SynchronizePositioningToSourceView();

  auto clip = RoundClip::Make(layout.clipFrame);
  window->AddChild(clip);
  // The stripes start at (0, 0) of the clip's own units and fill its frame, so the first stripe
  // begins at the frame's left edge as the rules say.
  clip->Init(Stripes::Make({0, 0, layout.clipFrame.width, layout.clipFrame.height},
                           Bytes(200, 30, 30), Bytes(30, 30, 120))
                 .get());
  return window;
}

} // namespace

int main(int argc, char **argv) {
  long long width = 0, height = 0;
  int scale = 1;
  const char *output = nullptr;
  // Arguments are handled strictly in order: a repeated option overrides the earlier one, and
  // --help ends the run before later arguments are looked at.
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    const char *value = index + 1 < argc ? argv[index + 1] : nullptr;
    if (argument == "--help" || argument == "-h") {
      return Help();
    } else if (argument == "--width" || argument == "--height") {
      const long long number = PositiveNumber(value);
      if (number == 0)
        return Usage((argument + " needs a whole number above 0").c_str());
      (argument == "--width" ? width : height) = number;
      // Steps over the value just used, so that it is not read again as the output name.
      ++index;
    } else if (argument == "--scale") {
      if (value == nullptr || (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0))
        return Usage("--scale is 1 or 2");
      scale = value[0] - '0';
      ++index;
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" is not an option and falls through to be the output name.
      return Usage(("unknown option " + argument).c_str());
    } else if (output == nullptr) {
      output = argv[index];
    } else {
      return Usage("one output file only");
    }
  }
  if (width == 0 || height == 0 || output == nullptr)
    return Usage(nullptr);
  // Dividing the limit instead of multiplying the side keeps huge input from overflowing; at scale
  // 2 a side may have 16,383 units. The product is reached only when both sides have passed, so it
  // is small enough to compute. 8192 x 8192 at scale 1 just passes, and 10,000 x 7,000 does not.
  if (width > kMaximumSide / scale || height > kMaximumSide / scale ||
      (width * scale) * (height * scale) > kMaximumPixels) {
    std::fprintf(stderr,
                 "pictor-scene: %lld x %lld pixels is beyond what an image of views may have "
                 "(32,767 a side, 8,192 x 8,192 in all)\n",
                 width * scale, height * scale);
    return kExitUsage;
  }

  std::shared_ptr<SceneWindow> window = BuildScene(width, height, scale);
  // The area is given in units, not pixels; the window itself reports the scale.
  std::unique_ptr<CGImagePT> image(window->CreateImageFromViews(
      {window.get()}, window.get(), {0, 0, static_cast<double>(width), static_cast<double>(height)},
      1, false, false));
  // The pointer stays null when there is no image, so one test below covers that and a failed
  // encoding.
  unsigned char *png = nullptr;
  std::size_t length = 0;
  if (image)
    image->Create_PNG(png, length);
  if (png == nullptr) {
    std::fprintf(stderr, "pictor-scene: could not render %lld x %lld pixels\n", width * scale,
                 height * scale);
    return kExitWriteFailed;
  }
  std::string error;
  const int failure = TBXWriteWholeFile(
      output, [png, length](int descriptor) { return TBXWriteAllBytes(descriptor, png, length); },
      error);
  // The writer's callback reads this buffer, so it is freed after the write, and before the result
  // is tested so that both outcomes release it.
  std::free(png);
  if (failure != 0) {
    std::fprintf(stderr, "pictor-scene: %s\n", error.c_str());
    return kExitWriteFailed;
  }
  return 0;
}
