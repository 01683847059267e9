/*
 * Checks the JSON helpers: which values count as true, how a value is written on one line, and
 * which texts the parsers refuse. A refused text shows as a discarded value, not as an exception.
 */
#include "common/json_util.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::ordered_json;

TEST(JsonUtilTest, Truthiness) {
  for (const char* falsy : {"false", "null", "0", "0.0", "\"\"", "[]", "{}"})
    EXPECT_FALSE(jsonutil::truthy(ordered_json::parse(falsy))) << falsy;
  for (const char* truthy : {"true", "1", "-1", "0.5", "\"no\"", "\"0\"", "[0]", "{\"a\":0}"})
    EXPECT_TRUE(jsonutil::truthy(ordered_json::parse(truthy))) << truthy;
}

TEST(JsonUtilTest, OneLineFormKeepsOrderAndNonAscii) {
  // The keys are added out of alphabetical order, so an object that sorted them would fail here.
  ordered_json v = ordered_json::object();
  v["zeta"] = "猫 \"q\" \\ \n\t\x01";
  v["alpha"] = ordered_json::array({1, 2.5, true, nullptr});
  v["nested"] = {{"b", ordered_json::object()}, {"a", ordered_json::array()}};
  EXPECT_EQ(jsonutil::dump_line(v),
            "{\"zeta\": \"猫 \\\"q\\\" \\\\ \\n\\t\\u0001\", \"alpha\": [1, 2.5, true, null], "
            "\"nested\": {\"b\": {}, \"a\": []}}");
}

TEST(JsonUtilTest, InvalidUtf8NeverThrows) {
  // \xff can start no character and \xc3 lacks its second byte; each becomes one U+FFFD, in the
  // key as in the value.
  ordered_json v = {{"k\xff", "v\xc3"}};
  EXPECT_EQ(jsonutil::dump_line(v), "{\"k\uFFFD\": \"v\uFFFD\"}");
}

}  // namespace

TEST(JsonUtilTest, NestingPastTheDepthLimitIsRefusedBeforeParsing) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit itself is still accepted: 64 levels parse, 65 do not.
  EXPECT_FALSE(jsonutil::parse_or_discarded(nested(64)).is_discarded());
  EXPECT_TRUE(jsonutil::parse_or_discarded(nested(65)).is_discarded());
  EXPECT_TRUE(jsonutil::parse_or_discarded(nested(100000)).is_discarded());
  EXPECT_TRUE(jsonutil::parse_plain_or_discarded("{\"a\": " + nested(100000) + "}").is_discarded());
  // Brackets inside strings, escaped quotes included, are text.
  const std::string in_string = "[\"\\\"" + std::string(1000, '[') + "\"]";
  // A scan that took the escaped quote for the end of the string would count the 1000 brackets as
  // nesting.
  EXPECT_TRUE(jsonutil::depth_within(in_string));
  EXPECT_FALSE(jsonutil::parse_or_discarded(in_string).is_discarded());
}
