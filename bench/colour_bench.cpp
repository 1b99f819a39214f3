// How well img2bmn's colours hold, region by region, beside ImageMagick's
// Floyd-Steinberg remap to the same 16 colours: pictures made by ImageMagick
// (a grey photograph, a colour one, gradients, a logo, saturated and light
// colours), and any picture files given, fitted to 640 x 480, each mapped
// both ways. For every 16 x 16 region the mean colour of the result
// against the picture's, as a distance in OKLab (x 100: 1 is about a just
// noticeable difference); the worst column streak (a column's mean
// lightness over 64 rows standing out from its neighbours, in linear
// light, beyond the picture's own); how many pixels of a grey picture came
// out in a hue.
//
//   colour_bench [--folder FOLDER] [PICTURE...]
//       (the pictures are made in FOLDER, a temporary folder by default)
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
    {"flat orange disc",
     "-size 640x480 xc:'#f4f0e8' -fill 'rgb(235,120,30)' -draw 'circle 320,240 320,60'", false},
    {"blue to orange gradient",
     "-size 640x480 'gradient:#2040c0-#f08020' -rotate 90 -resize 640x480!", false},
    {"light wall",
     "-size 640x480 -seed 11 plasma:fractal -blur 0x8 -colorspace Gray -level -400%,100% -fill "
     "'#f0e8e0' -tint 30",
     false},
    {"light wallpaper", "-size 640x480 -seed 5 plasma:fractal -blur 0x3 -fill white -colorize 75%",
     false},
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
  fs::path folder = fs::temp_directory_path() / "colour-bench";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  fs::create_directories(folder);
  // The 16 screen colours, for ImageMagick's remap.
  if (Run("convert " + kit::ScreenColoursForImageMagick() + " " +
          (folder / "screen.png").string()) != 0) {
    std::fprintf(stderr, "ImageMagick's convert is needed (apt-get install imagemagick)\n");
    return 1;
  }
  struct Source {
    std::string name, convert;
    bool grey;
  };
  std::vector<Source> sources;
  for (const Picture& picture : kPictures)
    sources.push_back({picture.name, picture.convert, picture.grey});
  for (const std::string& file : files) {
    sources.push_back(
        {fs::path(file).filename().string(), "'" + file + "' -resize 640x480", false});
  }
  std::printf("%-26s %25s %25s %11s\n", "", "img2bmn --dither", "ImageMagick -remap",
              "hued pixels");
  std::printf("%-26s %8s %8s %8s %8s %8s %8s %5s %5s\n", "picture", "mean", "worst", "streak",
              "mean", "worst", "streak", "ours", "IM");
  for (const Source& picture : sources) {
    const fs::path source = folder / "source.png", theirs = folder / "theirs.png";
    Run("convert " + picture.convert + " -depth 8 PNG24:" + source.string());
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
    const double streak =
        kit::WorstColumnStreak(wanted.bytes.data(), ours.bytes.data(), wanted.width, wanted.height);
    const double streak_im =
        kit::WorstColumnStreak(wanted.bytes.data(), im.bytes.data(), wanted.width, wanted.height);
    char hued[32] = "", hued_im[32] = "";
    if (picture.grey) {
      std::snprintf(hued, sizeof hued, "%d", Hued(ours));
      std::snprintf(hued_im, sizeof hued_im, "%d", Hued(im));
    }
    if (std::getenv("COLOUR_BENCH_WHERE") != nullptr) {
      std::printf("  worst region at %d,%d (ImageMagick's at %d,%d)\n", a.worst_left, a.worst_top,
                  b.worst_left, b.worst_top);
    }
    std::printf("%-26s %8.2f %8.2f %8.3f %8.2f %8.2f %8.3f %5s %5s\n", picture.name.c_str(), a.mean,
                a.worst, streak, b.mean, b.worst, streak_im, hued, hued_im);
  }
  return 0;
}
