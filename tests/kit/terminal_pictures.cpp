// Kitty and sixel pictures decoded from a terminal's byte stream.
#include "tests/kit/terminal_pictures.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>

namespace kit {
namespace {

// Turns a terminal's output back into pictures, in three ways. The kitty and sixel decoders scan a
// whole stream, following cursor moves so that each picture knows its cell; kitty data goes
// through base64 and zlib before its pixels are placed. Half-block characters are followed by
// CellTerminal instead, which keeps its cursor, colours and cells between calls and holds back an
// unfinished sequence until more bytes come, so its stream may arrive in pieces.
std::vector<std::uint8_t> FromBase64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      continue;
    // Each character adds six bits and a byte leaves once eight are held: "TW" gives 19 << 6 | 22
    // = 1238, whose top eight of twelve bits are 77, "M". Padding and line breaks were skipped
    // above, and leftover bits are dropped.
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> Inflate(const std::vector<std::uint8_t>& packed,
                                                 std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The data must unpack to exactly `size` bytes: more does not fit and makes uncompress fail, and
  // fewer shows in `got`.
  uLongf got = static_cast<uLongf>(size);
  if (uncompress(bytes.data(), &got, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      got != size) {
    return std::nullopt;
  }
  return bytes;
}

std::map<std::string, std::string> Keys(std::string_view control) {
  std::map<std::string, std::string> keys;
  std::size_t at = 0;
  while (at < control.size()) {
    // The min turns "not found" into the end of the text, so the last pair needs no comma after
    // it. A pair without "=" is ignored, and a repeated key keeps its last value.
    const std::size_t comma = std::min(control.find(',', at), control.size());
    const std::string_view pair = control.substr(at, comma - at);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos) {
      keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    }
    at = comma + 1;
  }
  return keys;
}

int Number(const std::map<std::string, std::string>& keys, const char* key, int otherwise = 0) {
  const auto found = keys.find(key);
  if (found == keys.end()) return otherwise;
  // from_chars leaves `value` alone when it finds no number or one out of range, so those give
  // `otherwise` as a missing key does.
  int value = otherwise;
  std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
  return value;
}

// Follows "ESC [ row ; column H", so that a picture knows where it went.
struct Cursor {
  int row = 1, column = 1;
  // Takes the control sequence at `at` if it moves the cursor; its length.
  std::size_t Take(std::string_view bytes, std::size_t at) {
    if (bytes.compare(at, 2, "\x1b[") != 0) return 0;
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end >= bytes.size()) return 0;
    if (bytes[end] == 'H') {
      const std::string_view numbers = bytes.substr(at + 2, end - at - 2);
      const std::size_t semicolon = numbers.find(';');
      // Missing numbers mean 1: "ESC [ H" goes to the top left corner and "ESC [ 5 H" to row 5,
      // column 1.
      row = column = 1;
      std::from_chars(numbers.data(), numbers.data() + std::min(semicolon, numbers.size()), row);
      if (semicolon != std::string_view::npos) {
        std::from_chars(numbers.data() + semicolon + 1, numbers.data() + numbers.size(), column);
      }
    }
    // Other sequences leave the position alone but still give a length, up to the first byte that
    // is neither digit nor semicolon. For "ESC [ ? 25 l" that is 3, and the callers step over the
    // rest byte by byte.
    return end - at + 1;
  }
};

}  // namespace

std::optional<Picture> KittyShows(std::string_view bytes) {
  std::optional<Picture> shown;
  Cursor cursor;
  std::map<std::string, std::string> command;  // the first chunk's keys
  std::string data;
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t moved = cursor.Take(bytes, at)) {
      at += moved;
      continue;
    }
    if (bytes.compare(at, 3, "\x1b_G") != 0) {
      ++at;
      continue;
    }
    const std::size_t end = bytes.find("\x1b\\", at);
    // A command that never ends makes the whole answer empty, as does one below that cannot be
    // decoded.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view body = bytes.substr(at + 3, end - at - 3);
    at = end + 2;
    const std::size_t semicolon = body.find(';');
    const auto keys = Keys(body.substr(0, semicolon));
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    // Only the first chunk's keys describe the picture; later chunks add payload, and their own
    // "m" says whether more follow.
    if (data.empty() && command.empty()) command = keys;
    data += payload;
    if (Number(keys, "m") == 1) continue;  // more chunks follow
    // The gathered command is taken and cleared before it is acted on, so that each way out of the
    // steps below leaves the next command a clean start.
    const auto whole = command;
    command.clear();
    const std::string chunks = std::move(data);
    data.clear();
    // An action left out counts as "t", which sends a picture without showing it and so is passed
    // over here, as are actions other than "T", "f" and "d".
    const std::string action = whole.count("a") ? whole.at("a") : "t";
    if (action == "d") {
      shown.reset();
      continue;
    }
    if (action != "T" && action != "f") continue;
    // Only compressed 24-bit RGB is decoded.
    if (Number(whole, "f") != 24 || whole.count("o") == 0) return std::nullopt;
    const int width = Number(whole, "s"), height = Number(whole, "v");
    const auto pixels = Inflate(FromBase64(chunks), static_cast<std::size_t>(width) * height * 3);
    if (!pixels) return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (std::size_t i = 0; i + 2 < pixels->size(); i += 3) {
      // Three bytes make one 0xRRGGBB value: 0x12, 0x34, 0x56 become 0x123456.
      picture.pixels.push_back(std::uint32_t{(*pixels)[i]} << 16 | (*pixels)[i + 1] << 8 |
                               (*pixels)[i + 2]);
    }
    if (action == "T") {
      picture.row = cursor.row;
      picture.column = cursor.column;
      picture.x_offset = Number(whole, "X");
      picture.y_offset = Number(whole, "Y");
      shown = std::move(picture);
      continue;
    }
    // Action "f" changes a rectangle of the picture already shown, so it needs an earlier "T" with
    // no delete since.
    if (!shown) return std::nullopt;
    const int left = Number(whole, "x"), top = Number(whole, "y");
    // The rectangle must end inside the shown picture, as the copy below does not check each
    // pixel.
    if (left + width > shown->width || top + height > shown->height) return std::nullopt;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Row and column are relative to the rectangle: in a picture 100 wide, with top 2 and left
        // 10, its first pixel lands at index 210.
        shown->pixels[static_cast<std::size_t>(top + y) * shown->width + left + x] =
            picture.At(x, y);
      }
    }
  }
  return shown;
}

std::vector<Picture> SixelPictures(std::string_view bytes) {
  std::vector<Picture> pictures;
  Cursor cursor;
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t moved = cursor.Take(bytes, at)) {
      at += moved;
      continue;
    }
    if (bytes.compare(at, 2, "\x1bP") != 0) {
      ++at;
      continue;
    }
    const std::size_t end = bytes.find("\x1b\\", at);
    // An unfinished picture at the end is left out; those before it are still returned.
    if (end == std::string_view::npos) break;
    const std::string_view body = bytes.substr(at + 2, end - at - 2);
    at = end + 2;
    // The "q" ends the parameters and marks the string as sixel data; a device control string
    // without one is skipped.
    const std::size_t q = body.find('q');
    if (q == std::string_view::npos) continue;
    Picture picture;
    picture.row = cursor.row;
    picture.column = cursor.column;
    std::array<std::uint32_t, 256> colours{};
    int colour = 0, x = 0, band = 0;
    const auto number = [&](std::size_t& i) {
      int value = 0;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9')
        value = value * 10 + (body[i++] - '0');
      return value;
    };
    const auto paint = [&](char sixel, int count) {
      // A sixel is six pixels in a column, lowest bit on top: "?" paints none, "~" all six, and
      // "A" (65 - 63 = 2) only the second.
      const int bits = sixel - 63;
      // `x` moves on even where nothing is painted. Pixels outside the declared size are dropped,
      // and so is all that comes before a size is given.
      for (int n = 0; n < count; ++n, ++x) {
        for (int row = 0; row < 6; ++row) {
          const int y = band * 6 + row;
          if ((bits >> row & 1) && x < picture.width && y < picture.height) {
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = colours[colour];
          }
        }
      }
    };
    for (std::size_t i = q + 1; i < body.size();) {
      const char c = body[i];
      if (c == '"') {
        // Each step of `i` passes the quote or a semicolon. The first two numbers, the pixel's
        // aspect ratio, are read only to get past them.
        ++i;
        number(i);
        ++i;
        number(i);
        ++i;
        picture.width = number(i);
        ++i;
        picture.height = number(i);
        // The top byte is set in no colour the stream can define by valid percentages, so pixels
        // never painted stay recognisable.
        picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height,
                              0xFF000000u);
      } else if (c == '#') {
        ++i;
        colour = number(i) & 255;
        // A number alone selects a colour; one with more numbers after it defines the colour as
        // well.
        if (i < body.size() && body[i] == ';') {
          ++i;
          const int kind = number(i);
          int rgb[3] = {};
          for (int& part : rgb) {
            ++i;
            part = number(i);
          }
          if (kind == 2) {
            // Parts are percentages, rounded to the nearest of 0 to 255: 50 gives (12750 + 50) /
            // 100 = 128.
            colours[colour] = static_cast<std::uint32_t>((rgb[0] * 255 + 50) / 100) << 16 |
                              static_cast<std::uint32_t>((rgb[1] * 255 + 50) / 100) << 8 |
                              static_cast<std::uint32_t>((rgb[2] * 255 + 50) / 100);
          }
        }
      } else if (c == '!') {
        ++i;
        // A repeat count comes before its sixel, so "!12~" paints twelve full columns.
        const int count = number(i);
        if (i < body.size()) paint(body[i++], count);
      } else if (c == '$') {
        // Goes back to the left edge of the same band, so that another colour can be laid over it.
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        ++band;
        ++i;
      } else if (c >= 63 && c <= 126) {
        paint(c, 1);
        ++i;
      } else {
        ++i;
      }
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::vector<HalfCells> CellsShown(std::string_view bytes, int rows, int columns) {
  CellTerminal terminal(rows, columns);
  terminal.Take(bytes);
  return terminal.cells();
}

// A newline moves down without scrolling, so the row can pass the last one; cells out there are
// dropped.
void CellTerminal::Put(int upper, int lower) {
  if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
    cells_[static_cast<std::size_t>(row_) * columns_ + column_] = {upper, lower};
  }
  column_ = std::min(column_ + 1, columns_ - 1);  // no wrapping: the last column is written over
}

void CellTerminal::Take(std::string_view piece) {
  waiting_ += piece;
  // This view looks into `waiting_`, which must therefore stay unchanged until the loop is over.
  // Each break leaves `i` at the start of an unfinished sequence, and the next call begins there.
  const std::string_view bytes = waiting_;
  int& row = row_;
  int& column = column_;
  int& foreground = foreground_;
  int& background = background_;
  std::vector<HalfCells>& cells = cells_;
  const auto put = [&](int upper, int lower) { Put(upper, lower); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end == bytes.size()) break;  // the rest comes later
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      std::vector<int> numbers;
      if (body.empty() || body[0] != '?') {
        std::size_t at = 0;
        // The "<=" makes an empty body give a single 0, so "ESC [ m" resets the colours just as
        // "ESC [ 0 m" does.
        while (at <= body.size()) {
          const std::size_t semicolon = std::min(body.find(';', at), body.size());
          int value = 0;
          std::from_chars(body.data() + at, body.data() + semicolon, value);
          numbers.push_back(value);
          at = semicolon + 1;
        }
      }
      const auto number = [&](std::size_t n, int otherwise) {
        // A zero counts as missing, so moves are at least 1 and positions start at 1.
        return n < numbers.size() && numbers[n] > 0 ? numbers[n] : otherwise;
      };
      switch (bytes[end]) {
        case 'H':
          row = number(0, 1) - 1;
          column = number(1, 1) - 1;
          break;
        case 'C':
          column += number(0, 1);
          break;
        case 'J':
          // Clearing fills both halves of each cell with the current background and leaves the
          // cursor where it is.
          if (number(0, 0) == 2) cells.assign(cells.size(), {background, background});
          break;
        case 'm':
          for (std::size_t n = 0; n < numbers.size(); ++n) {
            const int p = numbers[n];
            if (p == 0) {
              foreground = background = -1;
            } else if ((p == 38 || p == 48) && n + 1 < numbers.size()) {
              // The colour's own numbers are stepped over, so that they are not taken for further
              // attributes. "38;5;n" keeps the palette index n, and "38;2;1;2;3" packs to
              // 0x010203.
              int colour = -1;
              if (numbers[n + 1] == 5 && n + 2 < numbers.size()) {
                colour = numbers[n + 2];
                n += 2;
              } else if (numbers[n + 1] == 2 && n + 4 < numbers.size()) {
                colour = numbers[n + 2] << 16 | numbers[n + 3] << 8 | numbers[n + 4];
                n += 4;
              }
              (p == 38 ? foreground : background) = colour;
            } else if (p >= 30 && p <= 37) {
              foreground = p - 30;
            } else if (p >= 90 && p <= 97) {
              foreground = p - 90 + 8;
            } else if (p >= 40 && p <= 47) {
              background = p - 40;
            } else if (p == 39) {
              foreground = -1;
            } else if (p == 49) {
              background = -1;
            }
          }
          break;
        default:
          break;
      }
      i = end + 1;
    } else if (c == 0x1b && i + 1 < bytes.size() && (bytes[i + 1] == '_' || bytes[i + 1] == 'P')) {
      // Picture data is skipped whole, so that its payload is not drawn as text; without its
      // terminator it waits for the next piece.
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
    } else if (c == 0x1b) {
      // An escape as the last byte may begin a longer sequence, so it is kept for the next piece.
      if (i + 1 == bytes.size()) break;
      i += 2;
    } else if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      ++row;
      ++i;
    } else if (c < 0x20) {
      ++i;
    } else if (c >= 0xc0 && i + ((c >= 0xe0) ? 2 : 1) >= bytes.size()) {
      break;  // a character cut short
    } else if (c == 0xe2 && bytes[i + 1] == '\x96') {
      // The third byte picks the block: 0x80 fills the upper half with the foreground, 0x84 the
      // lower, 0x88 both. Other blocks of this group count as blank.
      switch (static_cast<unsigned char>(bytes[i + 2])) {
        case 0x80:
          put(foreground, background);
          break;
        case 0x84:
          put(background, foreground);
          break;
        case 0x88:
          put(foreground, foreground);
          break;
        default:
          put(background, background);
      }
      i += 3;
    } else {
      // Other characters show only their background. The continuation bytes after the first are
      // passed over, so that a character of several bytes takes one cell.
      put(background, background);
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xc0) == 0x80) ++i;
    }
  }
  // Drops what was used up and keeps the unfinished tail.
  waiting_.erase(0, i);
}

}  // namespace kit
