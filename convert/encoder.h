// The converters' shared core: BMP palette indices to console colours, rows
// packed into row-RLE, and the rule that names the output file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "formats/bmp.h"
#include "formats/row_rle.h"

namespace convert {

// Names one pixel nibble: byte c div 2 (counted from 1), high nibble when c is even.
using PixelCounter = std::uint32_t;
inline constexpr PixelCounter kFirstPixel = 2;

struct CutOff {
  bool used = false;
  int colour = 0;  // a console colour; outside 0..15 it never matches
};

// The output row under construction, reused from row to row; it grows to
// the widest row seen.
struct RowOut {
  std::vector<std::uint8_t> bytes;
};

// Packs one row of `width` pixels into `row` (header and run bytes), taking
// the pixels from `pixel_bytes` at `counter`, which ends `width` higher.
// Rows hold maximal runs cut at 16 pixels; with the cut-off option the row
// ends before its first pixel of the cut-off colour.
std::span<const std::uint8_t> PackRow(std::span<const std::uint8_t> pixel_bytes,
                                      PixelCounter& counter, std::uint32_t width, CutOff cut_off,
                                      RowOut& row);

// PackRow, then the row written to `out` (BinWrite, IoCheck); the row is
// packed straight into the file's buffer.
void EncodeRow(std::span<const std::uint8_t> pixel_bytes, PixelCounter& counter,
               std::uint32_t width, CutOff cut_off, dos::BinFile& out);

// The output name for the first command-line word: its file name up to the
// first "." (at most 8 characters), then "." and `extension`; a folder in
// the word is kept as it is.
std::string MakeOutputName(std::string_view word, std::string_view extension);

// True when `output_name` would name the file `input_name` (so creating it
// would destroy the input before it is read).
bool SameFile(std::string_view input_name, std::string_view output_name);

// Says that the output would be the input itself, with the low tone of the
// converters' refusals, and ends the program with exit code 1.
[[noreturn]] void RefuseOutputThatIsInput(const std::string& output_name);
inline constexpr int kOutputIsInputExitCode = 1;
// A fixed-size converter given a file of another length converts nothing; a
// script converting a folder must be able to tell, so that is a failure.
inline constexpr int kWrongLengthExitCode = 1;

}  // namespace convert
