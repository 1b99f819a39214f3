// Pictures scaled down in linear light, each pixel the average of the area
// it covers. See import.h.
#include "tools/fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/colour.h"

namespace tools {

// Averages by area in two steps: column shares, worked out once, squeeze each source row to the
// target width, and that row is then split by height among the target rows it overlaps. One target
// row is gathered at a time, so source rows must come from top to bottom. FittedSize sets the
// result's size for both entry points, and FitImage returns early when that size is the picture's
// own.
Rgba Fit(const PixelView& image, Box box) {
  const Box size = FittedSize(image.width, image.height, box);
  Rgba fitted{size.width, size.height,
              std::vector<std::uint8_t>(std::size_t(size.width) * size.height * 4)};
  const double step_x = double(image.width) / size.width;
  const double step_y = double(image.height) / size.height;
  // Each target column's share of each source column it overlaps.
  struct Share {
    int column;
    int target;
    double weight;
  };
  std::vector<Share> shares;
  // Five columns into two give a step of 2.5, so column 2 lends 0.5 to target 0 and 0.5 to target
  // 1.
  for (int x = 0; x < image.width; ++x) {
    for (int target = std::min(size.width - 1, int(x / step_x)); target < size.width; ++target) {
      const double start = std::max(double(x), target * step_x);
      const double end = std::min(x + 1.0, (target + 1) * step_x);
      if (end <= start) break;
      shares.push_back({x, target, end - start});
    }
  }
  // Premultiplied linear light (red, green, blue, alpha) across the target
  // row being gathered: the source rows come in order, each shared between
  // the one or two target rows it overlaps.
  using Row = std::vector<std::array<double, 4>>;
  Row across(size.width), gathering(size.width);
  const double area = step_x * step_y;
  int target_row = 0;
  const auto finish = [&](int target) {
    std::uint8_t* out = fitted.bytes.data() + std::size_t(target) * size.width * 4;
    for (int x = 0; x < size.width; ++x, out += 4) {
      const auto& sum = gathering[x];
      // Dividing by the summed alpha undoes the premultiplying; a wholly transparent pixel has no
      // colour to recover and becomes black.
      for (int c = 0; c < 3; ++c) out[c] = SrgbOf(sum[3] > 0 ? sum[c] / sum[3] : 0);
      out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[3] / area, 0.0, 1.0) * 255));
      gathering[x] = {};
    }
  };
  for (int y = 0; y < image.height; ++y) {
    std::fill(across.begin(), across.end(), std::array<double, 4>{});
    const std::uint8_t* row = image.data + std::size_t(y) * image.stride;
    for (const Share& share : shares) {
      const std::uint8_t* p = row + std::size_t(share.column) * image.channels;
      const double alpha = (image.channels == 4 ? p[3] / 255.0 : 1.0) * share.weight;
      auto& sum = across[share.target];
      for (int c = 0; c < 3; ++c) sum[c] += LinearOf(p[c]) * alpha;
      sum[3] += alpha;
    }
    // `start` advances inside the body, to the end of the part just shared out.
    for (double start = y; start < y + 1 && target_row < size.height;) {
      const double end = std::min(y + 1.0, (target_row + 1) * step_y);
      for (int x = 0; x < size.width; ++x) {
        for (int c = 0; c < 4; ++c) gathering[x][c] += across[x][c] * (end - start);
      }
      start = end;
      // The tolerance finishes a row whose lower edge, through rounding, lies a hair past y + 1.
      if (end >= (target_row + 1) * step_y - 1e-9) finish(target_row++);
    }
  }
  while (target_row < size.height) finish(target_row++);
  return fitted;
}

Box FittedSize(int width, int height, Box box) {
  if (width <= box.width && height <= box.height) return {width, height};
  const double scale = std::min(double(box.width) / width, double(box.height) / height);
  // A thin side can round to nothing: 1000 x 2 into 100 x 100 scales by 0.1, and the height of 0.2
  // is raised to 1.
  return {std::max(1, int(std::lround(width * scale))),
          std::max(1, int(std::lround(height * scale)))};
}

Rgba FitImage(const Rgba& image, Box box) {
  const Box size = FittedSize(image.width, image.height, box);
  if (size.width == image.width && size.height == image.height) return image;
  return Fit({image.bytes.data(), image.width, image.height, image.width * 4, 4}, box);
}

}  // namespace tools
