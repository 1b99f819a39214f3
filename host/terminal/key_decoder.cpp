// Escape sequences of xterm, VT220 and the Linux console, decoded by longest match.
#include "host/terminal/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

namespace host {
namespace {

struct EscapeKey {
  std::string_view sequence;
  std::uint8_t scan_code;
};

// clang-format off
constexpr std::array<EscapeKey, 41> kEscapeKeys = {{
    // sequence      scan code
    {"\x1b[A",       keys::scan::kUp},
    {"\x1b[B",       keys::scan::kDown},
    {"\x1b[C",       keys::scan::kRight},
    {"\x1b[D",       keys::scan::kLeft},
    {"\x1bOA",       keys::scan::kUp},
    {"\x1bOB",       keys::scan::kDown},
    {"\x1bOC",       keys::scan::kRight},
    {"\x1bOD",       keys::scan::kLeft},
    {"\x1b[H",       keys::scan::kHome},
    {"\x1b[F",       keys::scan::kEnd},
    {"\x1bOH",       keys::scan::kHome},
    {"\x1bOF",       keys::scan::kEnd},
    {"\x1b[1~",      keys::scan::kHome},
    {"\x1b[4~",      keys::scan::kEnd},
    {"\x1b[7~",      keys::scan::kHome},
    {"\x1b[8~",      keys::scan::kEnd},
    {"\x1b[2~",      keys::scan::kInsert},
    {"\x1b[3~",      keys::scan::kDelete},
    {"\x1b[5~",      keys::scan::kPageUp},
    {"\x1b[6~",      keys::scan::kPageDown},
    {"\x1bOP",       keys::scan::kF1},
    {"\x1bOQ",       keys::scan::kF2},
    {"\x1bOR",       keys::scan::kF3},
    {"\x1bOS",       keys::scan::kF4},
    {"\x1b[11~",     keys::scan::kF1},
    {"\x1b[12~",     keys::scan::kF2},
    {"\x1b[13~",     keys::scan::kF3},
    {"\x1b[14~",     keys::scan::kF4},
    {"\x1b[15~",     keys::scan::kF5},
    {"\x1b[17~",     keys::scan::kF6},
    {"\x1b[18~",     keys::scan::kF7},
    {"\x1b[19~",     keys::scan::kF8},
    {"\x1b[20~",     keys::scan::kF9},
    {"\x1b[21~",     keys::scan::kF10},
    {"\x1b[23~",     keys::scan::kF11},
    {"\x1b[24~",     keys::scan::kF12},
    {"\x1b[[A",      keys::scan::kF1},   // Linux console
    {"\x1b[[B",      keys::scan::kF2},
    {"\x1b[[C",      keys::scan::kF3},
    {"\x1b[[D",      keys::scan::kF4},
    {"\x1b[[E",      keys::scan::kF5},
}};
// clang-format on

bool IsPrefixOfSomeKey(std::string_view bytes) {
  for (const auto& key : kEscapeKeys) {
    if (key.sequence.size() > bytes.size() && key.sequence.substr(0, bytes.size()) == bytes) {
      return true;
    }
  }
  return false;
}

const EscapeKey* Exact(std::string_view bytes) {
  for (const auto& key : kEscapeKeys) {
    if (key.sequence == bytes) return &key;
  }
  return nullptr;
}

// A control sequence "ESC [ parameters final" is complete at its final byte.
bool IsCompleteControlSequence(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != '[') return false;
  const auto last = static_cast<unsigned char>(bytes.back());
  return last >= 0x40 && last <= 0x7E && !(bytes.size() == 3 && last == '[');
}

bool IsIncompleteControlSequence(std::string_view bytes) {
  if (bytes.size() == 1) return true;
  if (bytes[1] != '[') return false;
  if (bytes.size() == 2) return true;
  if (bytes.size() == 3 && bytes[2] == '[') return true;  // Linux console F-keys
  return !IsCompleteControlSequence(bytes);
}

// A string a terminal sends of itself, as a reply to a question (APC, DCS,
// OSC), runs to its terminator; no key sends one, so it is no key.
bool IsTerminalString(std::string_view bytes) {
  return bytes.size() >= 2 && (bytes[1] == '_' || bytes[1] == 'P' || bytes[1] == ']');
}

// The scan code of the key `character` lies on, for Alt with it: a Latin
// letter, a digit or a mark as the PC keyboard has them, a Cyrillic letter
// as the Russian layout puts it on those keys; 0 where none.
std::uint8_t AltScanCodeOf(char32_t character) {
  if (character < 0x80) return keys::AltScanCode(static_cast<char>(character));
  // The Russian layout's letters, key by key as the Latin row above.
  constexpr std::u32string_view kRussian = U"йцукенгшщзхъфывапролджэячсмитьбюё";
  constexpr std::string_view kLatin = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
  static_assert(kRussian.size() == kLatin.size());
  if (character >= U'А' && character <= U'Я') character += U'а' - U'А';
  if (character == U'Ё') character = U'ё';
  const std::size_t at = kRussian.find(character);
  return at == std::u32string_view::npos ? 0 : keys::AltScanCode(kLatin[at]);
}

// Modified keys ("ESC [ 1 ; 5 A", "ESC [ 3 ; 2 ~") count as the plain key.
std::string WithoutModifier(std::string_view bytes) {
  const auto semicolon = bytes.find(';');
  if (semicolon == std::string_view::npos) return std::string(bytes);
  std::string plain(bytes.substr(0, semicolon));
  if (plain == "\x1b[1" && bytes.back() != '~') plain = "\x1b[";
  plain += bytes.back();
  return plain;
}

}  // namespace

bool KeyDecoder::Feed(std::string_view bytes, std::string& keys) {
  bool ctrl_c = false;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (string_ != 0) {
      // Inside a terminal's string, however long or late: its text is
      // swallowed, not kept, to its end (ST, or BEL after OSC). No reply
      // holds another control: Enter, Ctrl-C or any other ends it and is
      // the key it is, and an Esc with anything but "\" begins a key.
      if (string_escape_) {
        string_escape_ = false;
        string_ = 0;
        if (byte == '\\') continue;
        pending_ = static_cast<char>(keys::kEscape);
      } else if (byte == keys::kEscape) {
        string_escape_ = true;
        continue;
      } else if (string_ == ']' && byte == '\a') {
        string_ = 0;
        continue;
      } else if (byte >= 0x20 && byte != 0x7F) {
        continue;
      } else {
        string_ = 0;
      }
    }
    if (pending_.empty() && byte != keys::kEscape) {
      Plain(byte, keys, ctrl_c);
      continue;
    }
    if (!pending_.empty() && byte == keys::kEscape && !IsTerminalString(pending_)) {
      DecodePending(keys, true);
    }
    pending_ += static_cast<char>(byte);
    DecodePending(keys, false);
  }
  return ctrl_c;
}

void KeyDecoder::Timeout(std::string& keys) {
  if (!pending_.empty()) DecodePending(keys, true);
}

void KeyDecoder::DecodePending(std::string& keys, bool timed_out) {
  const std::string_view bytes = pending_;
  if (IsTerminalString(bytes) && bytes.size() == 2 && !timed_out) return;
  if (IsTerminalString(bytes) && bytes.size() > 2) {
    // Its bytes are swallowed as they come (Feed), however many; alone
    // ("Esc P" and a pause) it was Alt and the key.
    string_ = bytes[1];
    const char last = bytes.back();
    pending_.clear();
    if (last == keys::kEscape) string_escape_ = true;
    if (string_ == ']' && last == '\a') string_ = 0;
    return;
  }
  if (const EscapeKey* key = Exact(bytes); key != nullptr && !IsPrefixOfSomeKey(bytes)) {
    keys += '\0';
    keys += static_cast<char>(key->scan_code);
    pending_.clear();
    return;
  }
  if (IsCompleteControlSequence(bytes)) {
    if (const EscapeKey* key = Exact(WithoutModifier(bytes))) {
      keys += '\0';
      keys += static_cast<char>(key->scan_code);
    }
    pending_.clear();  // a sequence of no key we know: swallowed whole
    return;
  }
  if (!timed_out && (IsPrefixOfSomeKey(bytes) || IsIncompleteControlSequence(bytes))) return;
  // Esc and one character that starts no sequence is how terminals send
  // Alt with a key: as on DOS, 0 and the scan code of the key it lies on
  // (a letter of the Russian layout is its key's); Alt with a key that has
  // no such code is dropped, never Esc and the key. Esc alone is the Esc
  // key; longer leftovers are broken sequences and are dropped.
  const std::string rest = pending_.substr(1);
  if (rest.empty()) {
    pending_.clear();
    keys += static_cast<char>(keys::kEscape);
    return;
  }
  const std::optional<char32_t> character = OneCharacter(rest);
  if (!character && !timed_out && utf8_ && static_cast<std::uint8_t>(rest[0]) >= 0xC0 &&
      rest.size() < 4) {
    return;  // the rest of a character of several bytes is still to come
  }
  pending_.clear();
  const std::uint8_t scan_code = character ? AltScanCodeOf(*character) : 0;
  if (scan_code != 0) {
    keys += '\0';
    keys += static_cast<char>(scan_code);
  }
}

std::optional<char32_t> KeyDecoder::OneCharacter(std::string_view bytes) const {
  if (!utf8_) {
    return bytes.size() == 1 ? std::optional(formats::cp866::ToUnicode(bytes[0])) : std::nullopt;
  }
  formats::cp866::Utf8Decoder decoder;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto code_point = decoder.Feed(static_cast<std::uint8_t>(bytes[i]));
    if (code_point) return i + 1 == bytes.size() ? code_point : std::nullopt;
  }
  return std::nullopt;
}

void KeyDecoder::Plain(std::uint8_t byte, std::string& keys, bool& ctrl_c) {
  if (byte == 3) {
    ctrl_c = true;
    return;
  }
  if (byte == '\r' || byte == '\n') {
    keys += static_cast<char>(keys::kEnter);
    return;
  }
  if (byte == 0x7F || byte == keys::kBackspace) {
    keys += static_cast<char>(keys::kBackspace);
    return;
  }
  if (byte < 0x80 || !utf8_) {
    keys += static_cast<char>(byte);
    return;
  }
  if (auto code_point = text_decoder_.Feed(byte)) {
    if (auto dos = formats::cp866::FromUnicode(*code_point)) keys += static_cast<char>(*dos);
  }
}

}  // namespace host
