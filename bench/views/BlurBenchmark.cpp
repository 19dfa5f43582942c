// The Gaussian blur of masks at r = 8 beside pixman's separable Gaussian convolution with sigma 4
// and beside a plainly written separable three-pass box blur, alternating on the same masks: one
// soft shape, and one card with a large opaque interior given as its homogeneous rect.
#include "bench/support/PeerComparison.h"
#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/GaussianBlur.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRadius = 8;
constexpr int kPadding = 12;

struct Shape {
  long long side = 0;
  std::vector<std::uint8_t> coverage;
  Zenth::CoordRect opaqueInterior;
};

// A soft disc (anti-aliased rim and a feathered band), or a card: an opaque rounded rectangle
// whose interior the blur is told about.
Shape MakeShape(long long side, bool card) {
  Shape shape{side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side)), {}};
  const double centre = side / 2.0;
  const double inset = side * 0.1, corner = side * 0.05;
  for (long long y = 0; y < side; ++y)
    for (long long x = 0; x < side; ++x) {
      double coverage;
      if (card) {
        const double dx = std::max(std::abs(x + 0.5 - centre) - (centre - inset - corner), 0.0);
        const double dy = std::max(std::abs(y + 0.5 - centre) - (centre - inset - corner), 0.0);
        coverage = std::clamp(corner + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
      } else {
        const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
        coverage = std::clamp((side * 0.4 - distance) / 6.0, 0.0, 1.0);
      }
      shape.coverage[static_cast<std::size_t>(y * side + x)] =
          static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  if (card)
    shape.opaqueInterior = {inset + corner, inset + corner, side - 2 * (inset + corner),
                            side - 2 * (inset + corner)};
  return shape;
}

std::unique_ptr<CGImagePT> ImageOf(const Shape &shape) {
  std::vector<std::uint8_t> bits(shape.coverage.size() * 4, 0);
  for (std::size_t pixel = 0; pixel < shape.coverage.size(); ++pixel)
    bits[pixel * 4 + 3] = shape.coverage[pixel];
  return std::unique_ptr<CGImagePT>(CGImagePT::CreateWithBGRABits(
      bits.data(), shape.side, shape.side, static_cast<unsigned long long>(shape.side) * 4));
}

// pixman's separable convolution of the a8 mask with 25 Gaussian taps of sigma 4, into a mask
// padded by 12 on every side.
class PixmanBlur {
public:
  explicit PixmanBlur(const Shape &shape)
      : side_(shape.side), source_(shape.coverage),
        destination_(static_cast<std::size_t>((side_ + 2 * kPadding) * (side_ + 2 * kPadding))) {
    std::vector<double> taps;
    double total = 0;
    for (int tap = -kPadding; tap <= kPadding; ++tap)
      total += taps.emplace_back(std::exp(-tap * tap / (2.0 * 16)));
    parameters_ = {pixman_int_to_fixed(2 * kPadding + 1), pixman_int_to_fixed(2 * kPadding + 1), 0,
                   0};
    for (int pass = 0; pass < 2; ++pass)
      for (double tap : taps)
        parameters_.push_back(pixman_double_to_fixed(tap / total));
  }

  void operator()() {
    const int side = static_cast<int>(side_), padded = side + 2 * kPadding;
    pixman_image_t *source = pixman_image_create_bits(
        PIXMAN_a8, side, side, reinterpret_cast<uint32_t *>(source_.data()), side);
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters_.data(),
                            static_cast<int>(parameters_.size()));
    pixman_image_t *destination = pixman_image_create_bits(
        PIXMAN_a8, padded, padded, reinterpret_cast<uint32_t *>(destination_.data()), padded);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, -kPadding, -kPadding, 0,
                             0, 0, 0, padded, padded);
    pixman_image_unref(destination);
    pixman_image_unref(source);
  }

private:
  long long side_;
  std::vector<std::uint8_t> source_;
  std::vector<std::uint8_t> destination_;
  std::vector<pixman_fixed_t> parameters_;
};

// Three box blurs of width 5 across and then down (close to sigma 4), with running sums, into a
// padded 8-bit mask: the blur most programs write by hand.
class BoxBlur {
public:
  explicit BoxBlur(const Shape &shape)
      : side_(shape.side), padded_(side_ + 2 * kPadding), source_(shape.coverage),
        work_(static_cast<std::size_t>(padded_ * padded_)),
        line_(static_cast<std::size_t>(padded_)) {}

  void operator()() {
    std::fill(work_.begin(), work_.end(), 0);
    for (long long y = 0; y < side_; ++y)
      std::copy_n(&source_[static_cast<std::size_t>(y * side_)], side_,
                  &work_[static_cast<std::size_t>((y + kPadding) * padded_ + kPadding)]);
    for (int pass = 0; pass < 3; ++pass) {
      for (long long y = 0; y < padded_; ++y)
        BoxLine(&work_[static_cast<std::size_t>(y * padded_)], 1);
      for (long long x = 0; x < padded_; ++x)
        BoxLine(&work_[static_cast<std::size_t>(x)], padded_);
    }
  }

private:
  static constexpr int kBoxRadius = 2;

  void BoxLine(std::uint8_t *start, long long stride) {
    for (long long index = 0; index < padded_; ++index)
      line_[static_cast<std::size_t>(index)] = start[index * stride];
    unsigned sum = 0;
    for (long long index = 0; index < kBoxRadius && index < padded_; ++index)
      sum += line_[static_cast<std::size_t>(index)];
    for (long long index = 0; index < padded_; ++index) {
      if (index + kBoxRadius < padded_)
        sum += line_[static_cast<std::size_t>(index + kBoxRadius)];
      if (index - kBoxRadius - 1 >= 0)
        sum -= line_[static_cast<std::size_t>(index - kBoxRadius - 1)];
      start[index * stride] = static_cast<std::uint8_t>(sum / (2 * kBoxRadius + 1));
    }
  }

  long long side_;
  long long padded_;
  std::vector<std::uint8_t> source_;
  std::vector<std::uint8_t> work_;
  std::vector<std::uint8_t> line_;
};

// Both peers get the same masks in one run; ours takes its mask from an image, as shadows do.
void CompareBlur(benchmark::State &state, bool besidePixman) {
  const long long side = state.range(0);
  const bool card = state.range(1) != 0;
  const Shape shape = MakeShape(side, card);
  std::unique_ptr<CGImagePT> image = ImageOf(shape);
  auto ours = [&] {
    std::unique_ptr<AlphaSpriteImage> blurred(CreateConvolvedIImageWithCSSGausianBlur(
        image.get(), kRadius, shape.opaqueInterior, false, false, false, 1));
    benchmark::DoNotOptimize(blurred.get());
  };
  const std::string row =
      "blur " + std::to_string(side) + (card ? " card, opaque interior, r 8" : " soft disc, r 8");
  const double kilopixels = static_cast<double>(side * side) / 1e3;
  if (besidePixman)
    bench_support::comparePeerRates(state, row.c_str(), "pixman separable sigma 4", kilopixels,
                                    "kpx", ours, PixmanBlur(shape), 7);
  else
    bench_support::comparePeerRates(state, row.c_str(), "three-pass box blur", kilopixels, "kpx",
                                    ours, BoxBlur(shape), 7);
}

void BM_GaussianBlurBesidePixman(benchmark::State &state) {
  CompareBlur(state, true);
}
void BM_GaussianBlurBesideBoxBlur(benchmark::State &state) {
  CompareBlur(state, false);
}
BENCHMARK(BM_GaussianBlurBesidePixman)
    ->ArgsProduct({{1000, 2000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlurBesideBoxBlur)
    ->ArgsProduct({{1000, 2000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
