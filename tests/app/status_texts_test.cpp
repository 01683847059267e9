/*
 * Tests the Japanese texts shown for the progress, result and failure of a search, and the error
 * log written beside them. The texts are compared whole, so a change of wording or punctuation
 * must be made here too. One text is also read back: warning_of recovers the warning from what
 * untranslated built, so those two have to change together. The log tests go from the timestamp to
 * the layout of one record and then to a file that holds two.
 */
#include "app/error_log.h"
#include "app/status_texts.h"

#include "common/errors.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

namespace {

TEST(StatusTexts, AreTheWindowsOwn) {
  EXPECT_EQ(status_text::searching("猫"), "「猫」を検索中…");
  // A pasted text by its first 20 characters.
  EXPECT_EQ(status_text::searching("一二三四五六七八九十一二三四五六七八九十"), "「一二三四五六七八九十一二三四五六七八九十」を検索中…");
  // This word has 21 characters, one more than the limit, so the last gives way to an ellipsis,
  // while the 20 above stay whole. Characters are counted, not bytes: each of these takes three in
  // UTF-8.
  EXPECT_EQ(status_text::count("一二三四五六七八九十一二三四五六七八九十一", 3, ""), "「一二三四五六七八九十一二三四五六七八九十…」3件");
  EXPECT_EQ(status_text::cut(998), "（長い文のため、最初の998文字だけを検索）");
  EXPECT_EQ(status_text::loading_more(), "続きの見出しを取得中…");
  EXPECT_EQ(status_text::translating(), "英語部分を翻訳中…");
  EXPECT_EQ(status_text::no_more(), "これ以上の見出しはありません。");
  EXPECT_EQ(status_text::untranslated("a / b"), "⚠ 一部未翻訳: a / b");
  EXPECT_EQ(status_text::error("HTTPError: 500"), "エラー: HTTPError: 500（詳細は velmori_uk_error.log）");
}

TEST(StatusTexts, ACutTextComesFirstAndItsTooltipNamesItByItsFirst20Characters) {
  EXPECT_EQ(status_text::cut_first(998), "長い文のため、最初の998文字だけを検索。");
  // Here the word has 22 characters, and the tooltip shortens it by the same rule.
  EXPECT_EQ(status_text::cut_tip("一二三四五六七八九十一二三四五六七八九十一二", 998),
            "「一二三四五六七八九十一二三四五六七八九十…」は長い文のため、最初の998文字だけを検索しました。");
}

TEST(StatusTexts, ATranslationFailureIsSaidInJapaneseWithoutTheClientsMessage) {
  const struct {
    const char* warning;
    const char* said;
  } cases[] = {
      {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server (https://translate.googleapis.com/x)",
       "⚠ 一部未翻訳: 翻訳サービスに接続できないため、英語のまま表示しています"},
      {"Could not resolve host: translate.googleapis.com", "⚠ 一部未翻訳: 翻訳サービスに接続できないため、英語のまま表示しています"},
      {"Operation timed out after 10000 milliseconds", "⚠ 一部未翻訳: 翻訳サービスに接続できないため、英語のまま表示しています"},
      {"HTTPError: 403 / HTTPError: 429", "⚠ 一部未翻訳: 翻訳サービスが訳を返さなかったため、英語のまま表示しています"},
  };
  // A refused connection, an unresolved host and a timeout all become one sentence about not
  // reaching the service. HTTP errors get another, because there the service did answer.
  for (const auto& c : cases) {
    const std::string said = status_text::untranslated_brief(c.warning);
    EXPECT_EQ(said, c.said) << c.warning;
    // The first warning carries a web address, which must not get through to the reader. The
    // search is case-sensitive, so HTTPError would be caught only by the full comparison above.
    EXPECT_EQ(said.find("http"), std::string::npos);
    // The longer text keeps the whole warning, so the details can still be recovered from it.
    EXPECT_EQ(status_text::warning_of(status_text::untranslated(c.warning)), c.warning);
  }
  // A status that reports no failed translation has no warning to give back, which differs from an
  // empty one.
  EXPECT_EQ(status_text::warning_of(status_text::count("猫", 1, "")), std::nullopt);
}

struct LabelCase {
  const char* engine;
  const char* status;
};

class CountStatus : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CountStatus, NamesTheEngineWhenItHasALabel) {
  EXPECT_EQ(status_text::count("猫", 20, GetParam().engine), GetParam().status);
}

// An engine without a label, such as auto or the empty name, adds no parentheses at all.
INSTANTIATE_TEST_SUITE_P(Engines, CountStatus,
                         ::testing::Values(LabelCase{"google", "「猫」20件（Google API）"},
                                           LabelCase{"deepl", "「猫」20件（DeepL）"},
                                           LabelCase{"free", "「猫」20件（Google翻訳（無料））"},
                                           LabelCase{"cache", "「猫」20件（保存済みの訳）"},
                                           LabelCase{"", "「猫」20件"},
                                           LabelCase{"auto", "「猫」20件"}));

TEST(CountLabel, CountsEntriesAndSaysWhenAllAreShown) {
  EXPECT_EQ(status_text::count_label(0, false), "");
  // With nothing shown the label stays empty even when the search is done.
  EXPECT_EQ(status_text::count_label(0, true), "");
  EXPECT_EQ(status_text::count_label(20, false), "20件表示中");
  EXPECT_EQ(status_text::count_label(3, true), "3件表示中（これで全部です）");
}

std::chrono::system_clock::time_point local_time(int year, int month, int day, int h, int m, int s) {
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = h;
  parts.tm_min = m;
  parts.tm_sec = s;
  // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
  // could shift the result by an hour in some zones.
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

TEST(LogTimestamp, IsLocalTimeWithMicrosecondsLeftOutWhenZero) {
  const auto when = local_time(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(log_timestamp(when), "2024-03-05 07:08:09");
  // The fraction is padded to six digits, so 42 microseconds read .000042 and not .42.
  EXPECT_EQ(log_timestamp(when + std::chrono::microseconds(42)), "2024-03-05 07:08:09.000042");
  EXPECT_EQ(log_timestamp(when + std::chrono::microseconds(999999)), "2024-03-05 07:08:09.999999");
  // Nanoseconds below a microsecond do not make a fraction.
  EXPECT_EQ(log_timestamp(when + std::chrono::nanoseconds(500)), "2024-03-05 07:08:09");
}

TEST(LogRecord, HasTheHeaderTheDescriptionAndOneEmptyLine) {
  EXPECT_EQ(log_record("2024-03-05 07:08:09", "猫", "HTTPError: 500"),
            "--- 2024-03-05 07:08:09  word=猫\nHTTPError: 500\n\n");
  // This description already ends with a line break, so none is added before the empty line; the
  // record above needed one.
  EXPECT_EQ(log_record("t", "w", "two\nlines\n"), "--- t  word=w\ntwo\nlines\n\n");
}

TEST(LogError, AppendsRecordsToTheFile) {
  TempDir dir;
  const std::string path = dir.file("velmori_uk_error.log");
  log_error(path, "猫", VelmoriError("HTTPError", "500 Server Error"));
  log_error(path, "犬", std::runtime_error("boom"));
  const std::string log = read_text_file(path);
  // The search starts at 1 to step over the header at position 0 and find where the second record
  // begins.
  const auto second = log.find("--- ", 1);
  ASSERT_NE(second, std::string::npos) << log;
  const std::string first_record = log.substr(0, second);
  EXPECT_EQ(first_record.rfind("--- ", 0), 0u);
  EXPECT_NE(first_record.find("  word=猫\nHTTPError: 500 Server Error\n"), std::string::npos) << first_record;
  EXPECT_TRUE(first_record.ends_with("\n\n")) << first_record;
  // A VelmoriError is logged under its own kind, here HTTPError, while a plain standard exception
  // gets the general name Error.
  EXPECT_NE(log.find("  word=犬\nError: boom\n", second), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\n\n"));
}

TEST(LogError, AFailedWriteIsIgnored) {
  TempDir dir;
  // The folders in the path do not exist, so the log cannot be opened; reporting one error must
  // not raise another.
  EXPECT_NO_THROW(log_error(dir.file("no/such/folder.log"), "w", std::runtime_error("x")));
}

}  // namespace
