/*
 * Checks the text record that carries a request to the program, and the command line that such a
 * request is made from. A record is a header line with the program's name, the version 1 and the
 * kind, then one line for the word. Encoding and decoding are tested as a pair, decoding alone
 * with malformed bytes, and the argument parser with a table of command lines. The tables are
 * value-parameterized tests whose case names become test names.
 */
#include "app/instance_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using instance::Kind;
using instance::Message;

TEST(InstanceMessage, EveryKindGoesThereAndBack) {
  for (const Message& message : {Message{Kind::show, ""}, Message{Kind::search, "食べました"},
                                 Message{Kind::popup, "猫 舌"}, Message{Kind::selection, ""}}) {
    const std::string bytes = instance::encode(message);
    EXPECT_TRUE(instance::complete(bytes));
    EXPECT_EQ(instance::decode(bytes), message) << bytes;
  }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Refused {
  const char* name;
  std::string bytes;
};

class RefusedRecord : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedRecord, DecodesToNothing) { EXPECT_FALSE(instance::decode(GetParam().bytes).has_value()); }

// Most cases differ from a valid record in one respect. The NUL case needs the s suffix: as a
// plain C string it would end after 猫 and be refused for its missing end instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRecord,
    ::testing::Values(Refused{"empty", ""}, Refused{"other_program", "GET / HTTP/1.0\r\n\r\n"},
                      Refused{"other_version", "velmori_uk 2 search\n猫\n"},
                      Refused{"unknown_kind", "velmori_uk 1 delete\n猫\n"},
                      Refused{"one_line", "velmori_uk 1 show\n"},
                      Refused{"bytes_after_the_record", "velmori_uk 1 search\n猫\nmore"},
                      Refused{"a_third_line", "velmori_uk 1 search\n猫\n犬\n"},
                      Refused{"search_without_a_word", "velmori_uk 1 search\n  \n"},
                      Refused{"show_with_a_word", "velmori_uk 1 show\n猫\n"},
                      Refused{"invalid_utf8", "velmori_uk 1 search\n\xff\xfe\n"},
                      Refused{"control_character", "velmori_uk 1 search\n猫\x1b[2J\n"},
                      Refused{"nul_byte", "velmori_uk 1 search\n猫\0犬\n"s},
                      Refused{"word_too_long", "velmori_uk 1 search\n" + std::string(4001, 'a') + "\n"},
                      Refused{"record_too_long",
                              "velmori_uk 1 search\n" + std::string(instance::MAX_MESSAGE_BYTES, 'a') + "\n"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(InstanceMessage, AWordOfTheLongestAllowedLengthIsTaken) {
  std::string word;
  // The limit counts characters, not bytes: 4000 times 猫 is 12000 bytes in UTF-8 and is taken,
  // while 4001 times "a" is refused.
  for (int i = 0; i < 4000; ++i) word += "猫";
  const auto decoded = instance::decode(instance::encode({Kind::popup, word}));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->word, word);
}

// A message of nullopt means that the arguments must be refused.
struct Args {
  const char* name;
  std::vector<std::string> args;
  std::optional<Message> message;
};

class CommandLine : public ::testing::TestWithParam<Args> {};

TEST_P(CommandLine, GivesTheRecordOrAnError) {
  const auto parsed = instance::parse_arguments(GetParam().args);
  EXPECT_EQ(parsed.message, GetParam().message);
  // Exactly one of the two is given: a message with an empty error, or no message and an error
  // text.
  EXPECT_EQ(parsed.error.empty(), GetParam().message.has_value()) << parsed.error;
}

// The word is trimmed, so " 猫 " gives 猫 and " " counts as no word. After "--" a leading dash
// belongs to the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(Args{"nothing", {}, Message{Kind::show, ""}},
                      Args{"a_word", {"食べました"}, Message{Kind::search, "食べました"}},
                      Args{"popup", {"--popup", " 猫 "}, Message{Kind::popup, "猫"}},
                      Args{"selection", {"--selection"}, Message{Kind::selection, ""}},
                      Args{"a_word_with_a_dash", {"--", "-ish"}, Message{Kind::search, "-ish"}},
                      Args{"popup_without_a_word", {"--popup"}, std::nullopt},
                      Args{"popup_with_an_empty_word", {"--popup", " "}, std::nullopt},
                      Args{"unknown_option", {"--help"}, std::nullopt},
                      Args{"two_words", {"猫", "犬"}, std::nullopt},
                      Args{"selection_with_a_word", {"--selection", "猫"}, std::nullopt},
                      Args{"control_character", {"猫\n犬"}, std::nullopt}),
    [](const ::testing::TestParamInfo<Args>& info) { return std::string(info.param.name); });

}  // namespace
