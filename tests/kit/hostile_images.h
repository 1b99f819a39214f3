// Small image files that are whole as containers but lie: headers that claim
// far more than the data holds, data that stops inside a picture, scans and
// frames by the thousand. Made here (libjpeg and zlib write the real data),
// for the importer's tests and for import_bench.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

using ImageBytes = std::vector<std::uint8_t>;

// An 8-bit grey PNG of `width` x `height` whose image data holds only its
// first `rows` rows (properly compressed and closed).
ImageBytes PngWithRows(std::uint32_t width, std::uint32_t height, std::uint32_t rows);

// A noisy baseline JPEG of `width` x `height`, its scan cut at `kept` (0 to
// 1 of its data) and the end-of-image marker put after it.
ImageBytes JpegCutInsideItsScan(int width, int height, double kept);

// A progressive JPEG of `width` x `height` (of noise, or of smooth
// gradients) with `scans` scans: libjpeg's own ten at most, up to 128 of a
// grey one (each AC coefficient a scan of its own, then refined), then its
// smallest one again and again.
ImageBytes JpegOfScans(int width, int height, int scans, bool noisy = true);

// A progressive grey JPEG's headers claiming `width` x `height` and one DC
// scan of `bytes` of filler: enough data for so many blocks to pass as
// whole, refused before any decoder sees it.
ImageBytes ProgressiveJpegClaiming(std::uint16_t width, std::uint16_t height, std::size_t bytes);

// A GIF: a `screen_width` x `screen_height` logical screen with `frames`
// images of `width` x `height`, each shown for `delay` hundredths, in four
// colours; each image's data gives `given` of its pixels (1: all) and is
// closed properly.
ImageBytes GifOf(int screen_width, int screen_height, int frames, int width, int height, int delay,
                 double given = 1);

// An 8-bit run-length BMP of `width` x `height` whose runs draw only its first
// `rows` rows, then end the picture.
ImageBytes RleBmpWithRows(std::int32_t width, std::int32_t height, std::int32_t rows);

}  // namespace kit
