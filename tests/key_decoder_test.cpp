// Terminal key bytes to DOS characters.
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "tests/kit/test_support.h"

namespace {

using namespace std::string_literals;

struct KeyCase {
  std::string bytes;
  std::string keys;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << '"' << kit::Escaped(c.bytes) << '"';
}

class KeyDecoderTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, DecodesAfterTimeout) {
  host::KeyDecoder decoder(true);
  std::string keys;
  EXPECT_FALSE(decoder.Feed(GetParam().bytes, keys));
  decoder.Timeout(keys);
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoderTest,
    testing::Values(KeyCase{"\x1b[A", "\0H"s}, KeyCase{"\x1bOB", "\0P"s},
                    KeyCase{"\x1b[D\x1b[C", "\0K\0M"s}, KeyCase{"\x1b[1;5C", "\0M"s},
                    KeyCase{"\x1b[H\x1b[4~", "\0G\0O"s}, KeyCase{"\x1b[5~\x1b[6~", "\0I\0Q"s},
                    KeyCase{"\x1b[2~\x1b[3;2~", "\0R\0S"s}, KeyCase{"\x1bOP\x1b[15~", "\0;\0?"s},
                    KeyCase{"\x1b[21~\x1b[24~", "\0D\0\x86"s}, KeyCase{"\x1b[[A\x1b[[E", "\0;\0?"s},
                    KeyCase{"\x1b", "\x1b"}, KeyCase{"\x1b\x1b", "\x1b\x1b"},
                    // Alt and a letter or digit as on DOS: 0, then the key's scan code
                    KeyCase{"\033x\033A\0331\0330", "\0-\0\x1e\0x\0\x81"s},
                    // Alt with a mark or a Russian letter: its key's scan code, as
                    // the 101-key keyboard gives; with a key of none, nothing
                    KeyCase{"\x1b.\x1b-\x1b[",
                            "\0"
                            "4\0\x82\0\x1a"s},
                    KeyCase{"\x1bй\x1bЯ\x1bё", "\0\x10\0\x2c\0\x29"s},
                    KeyCase{"1\x1b\t2\x1b€3", "123"},
                    // a terminal's reply that came late is no key
                    KeyCase{"\x1b_Gi=31;OK\x1b\\\x1bP>|xterm(379)\x1b\\\x1b]11;rgb:0/0/0\ab", "b"},
                    // a reply that never ends: its text is no keys, a control ends it
                    KeyCase{"\x1bP>|without end, qq\rx\x1b_Gq\x1b[A", "\rx\0H"s},
                    KeyCase{"\x1b[99~a", "a"},              // unknown sequence swallowed
                    KeyCase{"\r\n\x7f\b\t", "\r\r\b\b\t"},  // Enter, Backspace, Tab
                    KeyCase{"Hй№", "H\xA9\xFC"},            // text as code page 866
                    KeyCase{"\xC0\xAF\xF5\x80\x80\x80"
                            "a",
                            "a"}));  // malformed UTF-8 dropped

TEST(KeyDecoder, SequenceSplitAcrossReadsAndCtrlC) {
  host::KeyDecoder decoder(true);
  std::string keys;
  EXPECT_FALSE(decoder.Feed("\x1b[", keys));
  EXPECT_TRUE(decoder.EscapePending());
  EXPECT_FALSE(decoder.Feed("A\xd0", keys));
  EXPECT_TRUE(decoder.Feed("\xb9\x03", keys));  // the rest of "й", then Ctrl-C
  EXPECT_EQ(keys, "\0H\xA9"s);
}

TEST(KeyDecoder, CodePage866TerminalBytesPassAsTheyAre) {
  host::KeyDecoder decoder(false);
  std::string keys;
  decoder.Feed("\xA9\x80", keys);
  EXPECT_EQ(keys, "\xA9\x80");
}

}  // namespace
