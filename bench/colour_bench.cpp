// How well img2bmn's colours hold, region by region, beside ImageMagick's
// Floyd-Steinberg remap to the same 16 colours: pictures made by ImageMagick
// (a grey photograph, a colour one, gradients, a logo), each mapped both
// ways; for every 16 x 16 region the mean colour of the result against the
// picture's, as a distance in OKLab (x 100: 1 is about a just noticeable
// difference). Also how many pixels of a grey picture came out in a hue.
//
//   colour_bench [FOLDER]   (the pictures are made there, a temporary folder by default)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/palette.h"
#include "tests/kit/colour_measure.h"
#include "tools/import.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  const char* name;
  const char* convert;  // ImageMagick's arguments that draw it, 640 x 480
  bool grey;
};

constexpr Picture kPictures[] = {
    {"grey photograph", "-size 640x480 -seed 7 plasma:fractal -blur 0x3 -colorspace Gray", true},
    {"grey ramp 0 to 255", "-size 640x480 gradient:black-white -rotate 90 -resize 640x480!", true},
    {"colour photograph", "-size 640x480 -seed 3 plasma:fractal -blur 0x2", false},
    {"sky to sand gradient", "-size 640x480 'gradient:#3070d0-#e8d090'", false},
    {"logo: white ring, red rocket",
     "-size 640x480 'xc:#1a2b6c' -fill none -stroke white -strokewidth 30 -draw 'circle "
     "320,240 320,70' -stroke none -fill '#d83020' -draw 'polygon 300,330 340,330 320,130' "
     "-fill '#f0f0f0' -draw 'rectangle 312,200 328,260'",
     false},
};

// Mean and worst distance of 16 x 16 regions' mean colours, in OKLab x 100.
kit::Regions Compare(const tools::Rgba& wanted, const tools::Rgba& got) {
  return kit::CompareRegions(wanted.bytes.data(), got.bytes.data(), wanted.width, wanted.height);
}

tools::Rgba Load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  tools::Rgba image;
  std::string why;
  if (!tools::DecodeImage(bytes, nullptr, image, why)) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
    std::exit(1);
  }
  return image;
}

int Hued(const tools::Rgba& image) {
  int hued = 0;
  for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
    hued += image.bytes[i] != image.bytes[i + 1] || image.bytes[i] != image.bytes[i + 2];
  }
  return hued;
}

int Run(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "colour-bench";
  fs::create_directories(folder);
  // The 16 screen colours, for ImageMagick's remap.
  std::string palette = "convert -size 16x1 xc:black";
  for (int i = 0; i < 16; ++i) {
    const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
    char colour[64];
    std::snprintf(colour, sizeof colour, " -fill 'rgb(%d,%d,%d)' -draw 'point %d,0'", c.red,
                  c.green, c.blue, i);
    palette += colour;
  }
  if (Run(palette + " " + (folder / "screen.png").string()) != 0) {
    std::fprintf(stderr, "ImageMagick's convert is needed (apt-get install imagemagick)\n");
    return 1;
  }
  std::printf("%-30s %21s %21s %12s\n", "", "img2bmn --dither", "ImageMagick -remap",
              "hued pixels");
  std::printf("%-30s %10s %10s %10s %10s %6s %6s\n", "picture", "mean", "worst", "mean", "worst",
              "ours", "IM");
  for (const Picture& picture : kPictures) {
    const fs::path source = folder / "source.png", theirs = folder / "theirs.png";
    Run("convert " + std::string(picture.convert) + " -depth 8 PNG24:" + source.string());
    Run("convert " + source.string() + " -dither FloydSteinberg -remap " +
        (folder / "screen.png").string() + " PNG24:" + theirs.string());
    const tools::Rgba wanted = Load(source);
    const std::vector<std::uint8_t> colours = tools::ScreenColours(wanted, true);
    tools::Rgba ours = wanted;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const formats::palette::Rgb& c = formats::palette::kStandardPalette[colours[i]];
      ours.bytes[i * 4] = c.red;
      ours.bytes[i * 4 + 1] = c.green;
      ours.bytes[i * 4 + 2] = c.blue;
    }
    const tools::Rgba im = Load(theirs);
    const kit::Regions a = Compare(wanted, ours), b = Compare(wanted, im);
    char hued[32] = "", hued_im[32] = "";
    if (picture.grey) {
      std::snprintf(hued, sizeof hued, "%d", Hued(ours));
      std::snprintf(hued_im, sizeof hued_im, "%d", Hued(im));
    }
    std::printf("%-30s %10.2f %10.2f %10.2f %10.2f %6s %6s\n", picture.name, a.mean, a.worst,
                b.mean, b.worst, hued, hued_im);
  }
  return 0;
}
