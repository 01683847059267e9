// dump_string writes every string exactly as the JSON library would.
#include "common/json_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string library_form(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ours(const std::string& s) {
  std::string out = "x";  // appended to what is there
  jsonutil::dump_string(s, out);
  return out.substr(1);
}

TEST(JsonStringTest, EveryAsciiCharacterAsTheLibraryWritesIt) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string s = "a" + std::string(1, static_cast<char>(c)) + "b";
    EXPECT_EQ(ours(s), library_form(s)) << c;
  }
}

TEST(JsonStringTest, TextsValidAndInvalidAsTheLibraryWritesThem) {
  const std::vector<std::string> texts = {
      "", "猫", "Ukrainian: їжак, ґанок", "emoji 😀 and \u2028", std::string("nul\0inside", 10),
      "\"quoted\" \\ back\\slash/", "\x7f\x1f\x1b",
      // Invalid UTF-8: a lone continuation, a cut sequence, an overlong form, an encoded
      // surrogate, a code point past U+10FFFF.
      "a\x80z", "a\xe7\x8cz", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "end\xc3"};
  for (const std::string& s : texts) EXPECT_EQ(ours(s), library_form(s)) << s;
}

}  // namespace
