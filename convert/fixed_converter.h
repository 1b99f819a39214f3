// The fixed-size converters RASTRON1 and RASTRON3: one procedure, two parameter sets.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/picture_kinds.h"

namespace convert {

struct FixedParameters {
  std::uint32_t expected_length;  // the only accepted input length in bytes
  std::uint32_t row_count;
  std::uint32_t row_width;  // pixels per row; the BMP rows have no filler bytes
  std::string_view extension;
  std::string_view usage_line_2;
  std::string_view usage_line_3;
  std::string_view usage_line_5;
  std::string_view length_message;
};

void FixedConverter(const FixedParameters& parameters);

// RASTRON1: 256 x 400 pictures to .BMX.
inline constexpr FixedParameters kRastron1 = {
    .expected_length = 51318,
    .row_count = formats::picture_kinds::Named("BMX").height,
    .row_width = formats::picture_kinds::Named("BMX").width,
    .extension = formats::picture_kinds::Named("BMX").extension,
    .usage_line_2 = " ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMX .",
    .usage_line_3 =
        " КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ: 256X400 ПИКСЕЛЕЙ,16 ЦВЕТОВ,ДЛИНУ 51318 БАЙТ.",
    .usage_line_5 = " НАПРИМЕР:   RASTRON1 SLON.BMP",
    .length_message = "ДЛИНА КОНВЕРТИРУЕМОГО ФАЙЛА НЕ 51318 БАЙТ.",
};
static_assert(kRastron1.expected_length == 118 + kRastron1.row_count * kRastron1.row_width / 2);

// RASTRON3: 384 x 120 pictures to .BMF.
inline constexpr FixedParameters kRastron3 = {
    .expected_length = 23158,
    .row_count = formats::picture_kinds::Named("BMF").height,
    .row_width = formats::picture_kinds::Named("BMF").width,
    .extension = formats::picture_kinds::Named("BMF").extension,
    .usage_line_2 = " ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMF .",
    .usage_line_3 =
        " КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ: 384Х120 ПИКСЕЛЕЙ,16 ЦВЕТОВ,ДЛИНУ 23158 БАЙТ.",
    .usage_line_5 = " НАПРИМЕР:   RASTRON3 FIGA2.BMP",
    .length_message = "ДЛИНА КОНВЕРТИРУЕМОГО ФАЙЛА НЕ 23158 БАЙТ.",
};
static_assert(kRastron3.expected_length == 118 + kRastron3.row_count * kRastron3.row_width / 2);

}  // namespace convert
