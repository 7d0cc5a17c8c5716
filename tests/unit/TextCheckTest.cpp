// What --textconv takes for text, and the digest it names a file of no
// text by, in pieces of any size.

#include <gtest/gtest.h>

#include <string>

#include "text/Sha256.h"
#include "text/TextCheck.h"

namespace gleantxt {
namespace {

TEST(TextCheckTest, TakesWellFormedUtf8WithoutNul) {
  struct Case {
    std::string bytes;
    bool text;
  };
  const Case cases[] = {
      {"", true},
      {"PROC main:\n\tPRINT \"caf\xC3\xA9\"\r\n", true},
      {"\xE2\x80\x9C" "quoted\xE2\x80\x9D \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
      {std::string("a\0b", 3), false},
      {"caf\xE9", false},                 // Windows-1252, not UTF-8
      {"\xC0\xAF", false},                // an overlong '/'
      {"\xE0\x9F\xBF", false},            // an overlong three-byte form
      {"\xED\xA0\x80", false},            // a surrogate
      {"\xF4\x90\x80\x80", false},        // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                    // a continuation alone
      {"end \xE2\x80", false},            // a character left unfinished
  };
  for (const Case& c : cases) {
    // Whole, and a byte at a time, which splits every character.
    TextCheck whole;
    whole.Add(c.bytes);
    TextCheck bytewise;
    for (const char byte : c.bytes) bytewise.Add(std::string_view(&byte, 1));
    EXPECT_EQ(whole.IsText(), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(bytewise.IsText(), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(Sha256Test, GivesTheStandardDigests) {
  struct Case {
    std::string bytes;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    Sha256 whole;
    whole.Add(c.bytes);
    EXPECT_EQ(whole.Hex(), c.digest) << c.bytes.size() << " bytes";
    // In uneven pieces, across the 64-byte blocks.
    Sha256 pieces;
    for (std::size_t at = 0; at < c.bytes.size(); at += 37) pieces.Add(std::string_view(c.bytes).substr(at, 37));
    EXPECT_EQ(pieces.Hex(), c.digest) << c.bytes.size() << " bytes in pieces";
  }
}

}  // namespace
}  // namespace gleantxt
