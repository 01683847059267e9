// Cache files of every form read as the JSON library reads them: the plain object of strings
// that the program writes takes a shortcut, anything else the library's own parser.
#include "translation/translator.h"

#include "support/fake_server.h"
#include "translation/translation_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

struct CacheFile {
  const char* name;
  std::string body;
};

// The string members of the file as the library reads them, last value of a name winning;
// nothing when the file is not one JSON object.
std::vector<std::pair<std::string, std::string>> library_members(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!parsed.is_object()) return out;
  for (const auto& [key, value] : parsed.items())
    if (value.is_string()) out.emplace_back(key, value.get<std::string>());
  return out;
}

TEST(CacheReadTest, EveryFormReadsAsTheLibraryReadsIt) {
  const std::vector<CacheFile> files = {
      {"empty object", "{}"},
      {"spaces everywhere", " \r\n\t{ \"a\" :\n\"b\" ,\t\"c\":\"d\" }\n "},
      {"every short escape", R"({"q\"b\\s\/": "\b\f\n\r\t", "x": "y"})"},
      {"escapes next to each other and at the ends", R"({"\\\\": "\"\"", "\n": "end\\"})"},
      {"a \\u escape", R"({"\u0431\u00e9": "\ud83d\ude00"})"},
      {"non-ASCII as is", "{\"猫\": \"кіт\", \"émoji 😀\": \"ґ\"}"},
      {"a repeated name", R"({"k": "1", "m": "x", "k": "2"})"},
      {"a member that is no string", R"({"a": "b", "n": 1})"},
      {"an empty name and value", R"({"": ""})"},
      {"a control character inside a string", "{\"a\": \"b\x01\"}"},
      {"invalid UTF-8", "{\"a\": \"\xc3\"}"},
      {"a leading byte order mark", "\xef\xbb\xbf{\"a\": \"b\"}"},
      {"a trailing comma", R"({"a": "b",})"},
      {"a missing colon", R"({"a" "b"})"},
      {"cut short inside a string", R"({"a": "b)"},
      {"cut short after a backslash", "{\"a\": \"b\\"},
      {"a second value after the object", R"({"a": "b"} {})"},
      {"single quotes", "{'a': 'b'}"},
  };
  TempDir dir;
  const std::string cache = dir.file("cache.json");
  for (const CacheFile& file : files) {
    write_text_file(cache, file.body);
    const auto expected = library_members(file.body);
    ScriptedTranslator t("", "", "free", cache, [](const std::string&, const Texts& b) { return tag_all(b); });
    Texts keys;
    for (const auto& member : expected) keys.push_back(member.first);
    const auto out = t.translate_many(keys);
    EXPECT_TRUE(t.calls.empty()) << file.name;
    for (const auto& [key, value] : expected) {
      // The last value of a repeated name wins.
      std::string last;
      for (const auto& m : expected)
        if (m.first == key) last = m.second;
      EXPECT_EQ(out.at(key), last) << file.name;
    }
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (std::find(keys.begin(), keys.begin() + i, keys[i]) == keys.begin() + i) ++distinct;
    EXPECT_EQ(t.cache_size(), distinct) << file.name;
  }
}

}  // namespace
