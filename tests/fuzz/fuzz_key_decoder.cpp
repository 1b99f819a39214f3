// Fuzzing the terminal key decoder: a byte stream decoded whole and decoded
// in chunks (as reads from a terminal split it) gives the same keys.
#include <string>
#include <string_view>

#include "host/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the encoding and seeds the chunk sizes.
  const bool utf8 = data[0] & 1;
  unsigned seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  host::KeyDecoder whole_decoder(utf8), chunk_decoder(utf8);
  std::string whole, chunked;
  const bool whole_break = whole_decoder.Feed(bytes, whole);
  whole_decoder.Timeout(whole);

  bool chunk_break = false;
  for (std::size_t at = 0; at < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 7;
    chunk_break |= chunk_decoder.Feed(bytes.substr(at, length), chunked);
    at += length;
  }
  chunk_decoder.Timeout(chunked);

  if (whole != chunked || whole_break != chunk_break) __builtin_trap();
  if (whole_decoder.EscapePending() || chunk_decoder.EscapePending()) __builtin_trap();
  return 0;
}
