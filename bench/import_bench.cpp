// img2bmn on large and hostile files: the time and memory it takes, from
// the outside. A 22500 x 33300 JPEG (written here with libjpeg, row by row)
// comes in fitted within about 10 s and 1 GB; a 4000 x 3000 photograph and
// its PNG; small files whose headers claim huge sizes, whose data stops
// inside the picture, or that hold thousands of scans or frames, are
// refused within a fraction of a second; the largest picture a file under
// 2 MB may hold comes in within the bounds a small file is given.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// libjpeg's header needs the C types before it.
#include <jpeglib.h>

#include "tests/kit/colour_measure.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/hostile_images.h"

namespace {

namespace fs = std::filesystem;

// A picture with soft gradients and sharp edges, as a photograph has both;
// or, `noisy`, of noise at a high quality: a large file for its size.
void WriteJpeg(const fs::path& file, int width, int height, bool noisy = false) {
  FILE* out = std::fopen(file.c_str(), "wb");
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  jpeg_stdio_dest(&jpeg, out);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, noisy ? 95 : 85, TRUE);
  std::uint32_t noise = 1;
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  while (jpeg.next_scanline < jpeg.image_height) {
    const int y = static_cast<int>(jpeg.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<JSAMPLE>(x * 255 / width);
      row[x * 3 + 1] = static_cast<JSAMPLE>(y * 255 / height);
      row[x * 3 + 2] = ((x / (width / 40 + 1) + y / (height / 30 + 1)) % 2) ? 210 : 40;
      if (!noisy) continue;
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        row[x * 3 + c] = static_cast<JSAMPLE>(noise >> 24);
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::fclose(out);
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct Run {
  double seconds;
  long peak_megabytes;
  int status;
};

Run Img2bmn(const fs::path& folder, const std::string& input,
            std::vector<std::string> options_first = {}) {
  options_first.insert(options_first.end(), {"-f", "-o", "out.BMN", input});
  kit::Options options = kit::InFolder(folder, options_first);
  options.pseudo_terminal = false;
  const auto start = std::chrono::steady_clock::now();
  kit::Process img2bmn("img2bmn", options);
  const int status = img2bmn.WaitForEnd();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          img2bmn.usage().ru_maxrss / 1024, status};
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / "import-bench";
  fs::create_directories(folder);
  std::printf("writing the pictures...\n");
  WriteJpeg(folder / "huge.jpg", 22500, 33300);
  WriteJpeg(folder / "photo.jpg", 4000, 3000);
  WriteJpeg(folder / "noise.jpg", 6000, 5000, true);
  const std::string png = (folder / "photo.png").string();
  if (std::system(("convert " + (folder / "photo.jpg").string() + " PNG24:" + png).c_str()) != 0) {
    std::fprintf(stderr, "ImageMagick's convert is needed (apt-get install imagemagick)\n");
    return 1;
  }
  // WebP, by libwebp's own cwebp: the photograph lossy, noise lossless
  // (a large file for its size).
  if (std::system("command -v cwebp >/dev/null") == 0) {
    const std::string noise = (folder / "noise.png").string();
    const std::string made[] = {
        "cwebp -quiet -q 80 " + png + " -o " + (folder / "photo.webp").string(),
        "convert -size 4000x3000 xc: +noise Random PNG24:" + noise,
        "cwebp -quiet -lossless -z 0 " + noise + " -o " + (folder / "noise.webp").string()};
    for (const std::string& command : made) {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
  }
  // Headers that claim more than the file holds: a GIF of 65535 x 65535, a
  // JPEG of 16384 x 16384 with a few bytes of data, a run-length BMP of
  // 16000 x 16000 that ends at once (which is whole, and black).
  WriteBytes(folder / "claims.gif",
             {'G', 'I', 'F', '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, ',', 0,
              0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x4C, 0x01, 0, ';'});
  WriteBytes(folder / "claims.jpg",
             {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x40, 0,  0x40, 0,    1,    1,    0x11, 0,
              0xFF, 0xDA, 0,    8,    1, 1,  0, 0,    63, 0,    0x12, 0x34, 0xFF, 0xD9});
  std::vector<std::uint8_t> bmp = {'B', 'M', 0,  0, 0, 0, 0,    0,    0, 0, 54,   4,
                                   0,   0,   40, 0, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3E,
                                   0,   0,   1,  0, 8, 0, 1,    0,    0, 0};
  bmp.resize(54 + 1024, 0);
  bmp.insert(bmp.end(), {0, 1});
  WriteBytes(folder / "claims.bmp", bmp);
  using namespace kit;
  WriteBytes(folder / "scans.jpg", JpegOfScans(640, 480, 3000));
  WriteBytes(folder / "many-scans.jpg", JpegOfScans(640, 480, 20000));
  WriteBytes(folder / "at-once.gif", GifOf(640, 480, 2000, 24, 24, 0));
  WriteBytes(folder / "frames.gif", GifOf(640, 480, 10000, 12, 12, 10));
  WriteBytes(folder / "screen.gif", GifOf(16384, 16384, 1, 1, 1, 0));
  WriteBytes(folder / "rows.png", PngWithRows(16384, 16384, 4));
  WriteBytes(folder / "rle.bmp", RleBmpWithRows(16384, 16384, 0));
  WriteBytes(folder / "half.png", PngWithRows(4000, 3000, 1500));
  WriteBytes(folder / "cut.jpg", JpegCutInsideItsScan(4000, 3000, 0.5));
  WriteBytes(folder / "cut.gif", GifOf(640, 480, 1, 640, 480, 0, 0.5));
  // A progressive JPEG of as many coefficients and scans as are decoded.
  WriteBytes(folder / "progressive.jpg", JpegOfScans(8000, 8000, 100, false));
  WriteBytes(folder / "progressive-small.jpg", JpegOfScans(4000, 4000, 100, false));
  // About the most a file under 2 MB may hold: 2^25 + 8 pixels a byte.
  WriteBytes(folder / "largest.png", PngWithRows(6400, 6400, 6400));

  std::printf("%-44s %10s %10s %8s\n", "img2bmn on", "seconds", "peak MB", "status");
  const struct {
    const char* file;
    const char* what;
  } files[] = {
      {"huge.jpg", "22500 x 33300 JPEG (16 MB)"},
      {"photo.jpg", "4000 x 3000 JPEG"},
      {"noise.jpg", "6000 x 5000 JPEG of noise"},
      {"photo.webp", "4000 x 3000 WebP, lossy"},
      {"noise.webp", "4000 x 3000 WebP of noise, lossless"},
      {"photo.png", "4000 x 3000 PNG"},
      {"claims.gif", "29-byte GIF claiming 65535 x 65535"},
      {"claims.jpg", "29-byte JPEG claiming 16384 x 16384"},
      {"claims.bmp", "1080-byte BMP of 16000 x 16000, run-length"},
      {"scans.jpg", "640 x 480 progressive JPEG, 3000 scans"},
      {"many-scans.jpg", "640 x 480 progressive JPEG, 20000 scans"},
      {"at-once.gif", "GIF of 2000 images shown at once"},
      {"frames.gif", "GIF of 10000 frames (its first decoded)"},
      {"screen.gif", "GIF of a 16384^2 screen, a 1 x 1 image"},
      {"rows.png", "PNG of 16384^2 with data for 4 rows"},
      {"rle.bmp", "run-length BMP of 16384^2, no runs"},
      {"half.png", "4000 x 3000 PNG, data for half its rows"},
      {"cut.jpg", "4000 x 3000 JPEG cut in its scan"},
      {"cut.gif", "640 x 480 GIF, its data cut and closed"},
      {"progressive.jpg", "8000 x 8000 progressive JPEG, 100 scans"},
      {"progressive-small.jpg", "4000 x 4000 progressive JPEG, 100 scans"},
      {"largest.png", "6400 x 6400 PNG (grey)"},
  };
  for (const auto& f : files) {
    if (!fs::exists(folder / f.file)) continue;  // a WebP, without cwebp
    const Run run = Img2bmn(folder, f.file);
    std::printf("%-44s %10.2f %10ld %8d  %ju bytes\n", f.what, run.seconds, run.peak_megabytes,
                run.status, static_cast<std::uintmax_t>(fs::file_size(folder / f.file)));
  }

  // Kept at full size, with and without dots, beside ImageMagick's remap to
  // the same 16 colours: the best and the worst of three runs each.
  const std::string palette =
      "convert " + kit::ScreenColoursForImageMagick() + " " + (folder / "screen.png").string();
  const bool magick = std::system(palette.c_str()) == 0;
  std::printf("\n%-44s %10s %10s\n", "4000 x 3000 JPEG kept at full size", "best s", "worst s");
  const auto row = [](const char* what, const std::function<double()>& run) {
    double best = 1e9, worst = 0;
    for (int i = 0; i < 3; ++i) {
      const double seconds = run();
      best = std::min(best, seconds);
      worst = std::max(worst, seconds);
    }
    std::printf("%-44s %10.2f %10.2f\n", what, best, worst);
  };
  row("img2bmn --keep-size --dither", [&] {
    return Img2bmn(folder, "photo.jpg", {"-k", "-d"}).seconds;
  });
  row("img2bmn --keep-size --no-dither", [&] {
    return Img2bmn(folder, "photo.jpg", {"-k", "--no-dither"}).seconds;
  });
  if (magick) {
    row("ImageMagick -dither FloydSteinberg -remap", [&] {
      kit::Options options = kit::InFolder(
          folder, {"photo.jpg", "-dither", "FloydSteinberg", "-remap", "screen.png", "im.png"});
      options.pseudo_terminal = false;
      options.from_path = true;
      const auto start = std::chrono::steady_clock::now();
      kit::Process convert("convert", options);
      convert.WaitForEnd();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  fs::remove_all(folder);
  return 0;
}
