/*
 * Checks how Translator cuts texts into batches, picks and falls back between engines, and keeps
 * its JSON cache. The logic tests replace the engines with a scripted lambda that records its
 * calls, while the keyless tests run the free engine over HTTP against a local fake endpoint. In
 * both, translate_many looks in the cache, sends the rest batch by batch, saves, and returns a map
 * from source text to translation. The tests then read warning, last_engine, the recorded requests
 * and the file to learn which path was taken. The two status fields outlive a call, so many tests
 * first set them to a marker value.
 */
#include "translation/translator.h"

#include "support/fake_server.h"
#include "translation/translation_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

using Texts = std::vector<std::string>;

// The keyless engine gives this same message for status 429 and for 403.
const std::string RATE_LIMIT =
    "無料のGoogle翻訳が回数制限に達しました。Google APIキーかDeepL APIキーを入力してください。";

TEST(EnginesTest, CodesAndDisplayNamesInOrder) {
  // The loop below indexes ENGINES by the expected list, so a wrong size has to stop the test
  // here.
  ASSERT_EQ(ENGINES.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"auto", "自動（キーがあればAPIを使用）"},
      {"free", "Google翻訳（無料・キー不要）"},
      {"google", "Google Cloud Translation API"},
      {"deepl", "DeepL API"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ENGINES[i].code, expected[i].first);
    EXPECT_EQ(ENGINES[i].display_name, expected[i].second);
  }
}

TEST(TranslationErrorTest, KindAndMessage) {
  TranslationError e("メッセージ");
  EXPECT_EQ(e.kind(), "TranslationError");
  EXPECT_STREQ(e.what(), "メッセージ");
  // The kind is put in front only by describe_failure. what() stays the bare message, which is the
  // form that ends up in a warning.
  EXPECT_EQ(describe_failure(e), "TranslationError: メッセージ");
}

// ---- chunks ----------------------------------------------------------------

struct ChunksCase {
  const char* name;
  Texts items;
  std::size_t max_items;
  // Counted in code points, not bytes: 1250 characters of 3 bytes each use up 1250, so two such
  // texts fill a limit of 2500 exactly.
  std::size_t max_chars;
  std::vector<std::size_t> sizes;  // items per batch
};

TEST(ChunksTest, Limits) {
  const std::string a2500 = repeat_cp("a", 2500);
  const std::string neko1250 = repeat_cp("猫", 1250);  // 3 bytes each, 1 code point each
  // Both limits are inclusive: "ab", "cd", "e" add up to 5 and stay together at a limit of 5,
  // while "ab", "cd", "ef" would make 6, so the last one opens a new batch. An item over the limit
  // is neither cut nor refused but travels alone, which also closes the batch before it. An empty
  // string costs no characters but takes a place, so three of them with two places give 2 and 1.
  const std::vector<ChunksCase> cases = {
      {"empty list", {}, 25, 2500, {}},
      {"26 short texts", Texts(26, "x"), 25, 2500, {25, 1}},
      {"exactly max items", Texts(25, "x"), 25, 2500, {25}},
      {"exactly max chars", {neko1250, neko1250}, 25, 2500, {2}},
      {"one code point over", {neko1250, neko1250, "a"}, 25, 2500, {2, 1}},
      {"longer item alone", {"a", repeat_cp("b", 2600), "c"}, 25, 2500, {1, 1, 1}},
      {"long item first", {repeat_cp("b", 2600), "c"}, 25, 2500, {1, 1}},
      {"single item at limit", {a2500}, 25, 2500, {1}},
      {"item fills exactly after others", {"ab", "cd", "e"}, 10, 5, {3}},
      {"item spills", {"ab", "cd", "ef"}, 10, 5, {2, 1}},
      {"empty strings count as items", {"", "", ""}, 2, 5, {2, 1}},
  };
  for (const auto& c : cases) {
    auto batches = chunks(c.items, c.max_items, c.max_chars);
    std::vector<std::size_t> sizes;
    Texts flat;
    for (const auto& b : batches) {
      sizes.push_back(b.size());
      flat.insert(flat.end(), b.begin(), b.end());
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(flat, c.items) << c.name << ": items lost or reordered";
  }
}

// ---- flattening --------------------------------------------------------------

TEST(FlattenTest, RunsWithALineFeedBecomeOneSpace) {
  // Only a run of whitespace that contains a line feed shrinks to one space; double spaces or a
  // lone carriage return stay. Runs at either end become a space too and are not dropped. The wide
  // and no-break spaces join such a run, but U+2028 is no line feed. The keyless query joins its
  // texts with line feeds, so one left inside a text would look like an extra text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb", "a b"},
      {"a \n\t b", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb", "a\rb"},
      {"a \r b", "a \r b"},
      {"a  b", "a  b"},
      {"a\n\n\nb", "a b"},
      {"\n lead", " lead"},
      {"trail \n", "trail "},
      {"a\u3000\n\u00a0b", "a b"},
      {"a\u00a0b\u3000c", "a\u00a0b\u3000c"},
      {"x\u2028y", "x\u2028y"},
      {"one\ntwo \r three\n\rfour", "one two \r three four"},
      {"猫\nです", "猫 です"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(flatten_lines(in), out) << in;
}

// ---- plan and fall-back (scripted engines) ----------------------------------------

class TranslatorLogicTest : public ::testing::Test {
 protected:
  // Has to stay above cache, whose path is made from it, because members are initialised in the
  // order of declaration. No cache file exists until a test or a save writes one.
  TempDir dir;
  std::string cache = dir.file("cache.json");
};

TEST_F(TranslatorLogicTest, PlanOrderForEveryEngineAndKeys) {
  struct Case {
    std::string engine;
    bool google;
    bool deepl;
    // The failure messages are joined in the order the engines were tried, so this string shows
    // the whole plan of a case.
    std::string warning;
  };
  // "auto" and an unknown code try the engines with a key first and the free one last. "free"
  // turns that round and keeps the keyed ones in reserve. "google" and "deepl" have no fall-back:
  // without their own key they end in a message about it, even when the other key is there.
  const std::vector<Case> cases = {
      {"auto", false, false, "free down"},
      {"auto", true, false, "google down / free down"},
      {"auto", false, true, "deepl down / free down"},
      {"auto", true, true, "google down / deepl down / free down"},
      {"whatever", true, true, "google down / deepl down / free down"},
      {"free", false, false, "free down"},
      {"free", true, false, "free down / google down"},
      {"free", false, true, "free down / deepl down"},
      {"free", true, true, "free down / google down / deepl down"},
      {"google", false, false, "Google APIキーが入力されていません。"},
      {"google", false, true, "Google APIキーが入力されていません。"},
      {"google", true, false, "google down"},
      {"google", true, true, "google down"},
      {"deepl", false, false, "DeepL APIキーが入力されていません。"},
      {"deepl", true, false, "DeepL APIキーが入力されていません。"},
      {"deepl", false, true, "deepl down"},
      {"deepl", true, true, "deepl down"},
  };
  for (const auto& c : cases) {
    // The constructor takes the DeepL key before the Google key, the reverse of the order in Case.
    // The cases can share one cache file because no engine succeeds, so "cat" is never stored.
    ScriptedTranslator t(c.deepl ? "dk" : "", c.google ? "gk" : "", c.engine, cache,
                         [](const std::string& code, const Texts&) -> Texts {
                           throw TranslationError(code + " down");
                         });
    // A marker: when every engine fails, last_engine must keep the value it had before the call.
    t.last_engine = "before";
    auto out = t.translate_many({"cat"});
    std::string label = c.engine + " g=" + std::to_string(c.google) + " d=" + std::to_string(c.deepl);
    EXPECT_EQ(t.warning, c.warning) << label;
    EXPECT_EQ(out.at("cat"), "cat") << label;
    EXPECT_EQ(t.last_engine, "before") << label;
  }
}

TEST_F(TranslatorLogicTest, WorkListSendsEachNewTextOnceInOrder) {
  write_text_file(cache, R"({"known": "відомо"})");
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  // Seven inputs make five keys. "known" comes from the file, the empty string maps to itself
  // without being sent, and the repeats of "b" and "a" are dropped, which leaves b, a, c in order
  // of first appearance.
  auto out = t.translate_many({"b", "", "a", "known", "b", "c", "a"});
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0].batch, (Texts{"b", "a", "c"}));
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(out.at(""), "");
  EXPECT_EQ(out.at("known"), "відомо");
  EXPECT_EQ(out.at("a"), "uk:a");
  EXPECT_EQ(out.at("b"), "uk:b");
  EXPECT_EQ(t.last_engine, "free");
  EXPECT_EQ(t.warning, "");
  // New entries are added behind the loaded ones in the order they were sent; the file is not
  // sorted.
  EXPECT_EQ(read_text_file(cache),
            R"({"known": "відомо", "b": "uk:b", "a": "uk:a", "c": "uk:c"})");
}

TEST_F(TranslatorLogicTest, NothingToSendUsesTheCacheAndWritesNoFile) {
  ScriptedTranslator t("", "", "auto", cache, [](const std::string&, const Texts& b) {
    return tag_all(b);
  });
  for (const Texts& texts : {Texts{}, Texts{"", ""}}) {
    // Stale values, to show that a call with nothing to send still sets last_engine to "cache" and
    // clears the warning.
    t.last_engine = "free";
    t.warning = "old";
    auto out = t.translate_many(texts);
    EXPECT_EQ(t.last_engine, "cache");
    EXPECT_EQ(t.warning, "");
    // The two empty strings fall together into one key.
    EXPECT_EQ(out.size(), texts.empty() ? 0u : 1u);
  }
  EXPECT_TRUE(t.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(cache));

  t.translate_many({"dog"});
  // With the file gone, "dog" can only be answered from memory.
  std::filesystem::remove(cache);
  auto out = t.translate_many({"dog", ""});
  EXPECT_EQ(out.at("dog"), "uk:dog");
  EXPECT_EQ(t.last_engine, "cache");
  EXPECT_EQ(t.calls.size(), 1u);
  // Nothing had to be sent, so the missing file is not brought back. It would be if a text had
  // gone to an engine, even one that failed.
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(TranslatorLogicTest, MissingKeyWarnsSendsNothingAndStillWritesTheFile) {
  write_text_file(cache, R"({"a": "б"})");
  ScriptedTranslator t("", "", "google", cache, [](const std::string&, const Texts& b) {
    return tag_all(b);
  });
  t.last_engine = "deepl";
  auto out = t.translate_many({"x", "a"});
  // The missing key is noticed before an engine is called, so there is no request at all.
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(out.at("x"), "x");
  EXPECT_EQ(out.at("a"), "б");
  EXPECT_EQ(t.warning, "Google APIキーが入力されていません。");
  EXPECT_EQ(t.last_engine, "deepl");
  // The file is rewritten, in the one-line form, even though nothing new came.
  write_text_file(cache, "{\n  \"a\": \"б\"\n}");
  // The file holds the same entry but with other line breaks and spaces, and that difference alone
  // is enough for a rewrite.
  t.translate_many({"x"});
  EXPECT_EQ(read_text_file(cache), R"({"a": "б"})");
}

// A translation that failed rewrote the whole cache file (twice a search): a call that adds
// nothing leaves a file that holds exactly this cache alone, and still writes a missing one.
TEST_F(TranslatorLogicTest, ACallThatAddsNothingLeavesTheFileAlone) {
  write_text_file(cache, R"({"a": "б"})");
  // Captured by reference, so that the same translator, with its cache in memory, can go from
  // failing to working.
  bool down = true;
  ScriptedTranslator t("", "", "free", cache, [&](const std::string& code, const Texts& b) -> Texts {
    if (down) throw TranslationError(code + " down");
    return tag_all(b);
  });
  // A rename puts a new file (another inode) in the old one's place.
  const auto inode = [&] {
    struct stat st {};
    // -1 stands for a missing file.
    return ::stat(cache.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1;
  };
  const long long untouched = inode();
  for (int i = 0; i < 2; ++i) {
    // "a" is cached but "x" has to be sent and fails, so each pass gets as far as saving with
    // nothing new to save.
    EXPECT_EQ(t.translate_many({"x", "a"}).at("x"), "x");
    EXPECT_EQ(t.warning, "free down");
  }
  EXPECT_EQ(inode(), untouched) << "nothing new: not written";
  EXPECT_EQ(read_text_file(cache), R"({"a": "б"})");

  std::filesystem::remove(cache);
  t.translate_many({"x"});
  EXPECT_EQ(read_text_file(cache), R"({"a": "б"})") << "a missing file is written";
  // Read afresh after the deletion, since the file system may give the new file any number, even
  // the old one.
  const long long written = inode();
  t.translate_many({"x"});
  EXPECT_EQ(inode(), written);

  down = false;
  const long long before_add = inode();
  EXPECT_EQ(t.translate_many({"x"}).at("x"), "uk:x");
  // The replacement is made while the old file still exists, so the two cannot share an inode and
  // a real write is sure to show.
  EXPECT_NE(inode(), before_add);
  EXPECT_EQ(read_text_file(cache), R"({"a": "б", "x": "uk:x"})");
}

TEST_F(TranslatorLogicTest, FailedEngineKeepsEarlierBatchesAndTheNextTakesTheRest) {
  Texts texts;
  for (int i = 0; i < 150; ++i) texts.push_back("t" + std::to_string(i));
  int google_calls = 0;
  ScriptedTranslator t("dk", "gk", "auto", cache,
                       [&](const std::string& code, const Texts& b) -> Texts {
                         // The counter moves only for "google", because && stops at the first
                         // false part. Its first batch succeeds and its second throws.
                         if (code == "google" && ++google_calls == 2)
                           throw TranslationError("Google API エラー 500: boom");
                         return tag_all(b);
                       });
  auto out = t.translate_many(texts);
  // The Google engine takes 100 texts a batch and DeepL 40. So 150 texts go out as 100 and 50; the
  // 50 fail and are cut anew for DeepL as 40 and 10, starting at t100. The batches are thus made
  // for each engine and not once for the whole call.
  ASSERT_EQ(t.calls.size(), 4u);
  EXPECT_EQ(t.calls[0].engine, "google");
  EXPECT_EQ(t.calls[0].batch.size(), 100u);
  EXPECT_EQ(t.calls[1].engine, "google");
  EXPECT_EQ(t.calls[1].batch.size(), 50u);
  EXPECT_EQ(t.calls[2].engine, "deepl");
  EXPECT_EQ(t.calls[2].batch.size(), 40u);
  EXPECT_EQ(t.calls[2].batch.front(), "t100");
  EXPECT_EQ(t.calls[3].engine, "deepl");
  EXPECT_EQ(t.calls[3].batch.size(), 10u);
  EXPECT_EQ(t.calls[3].batch.back(), "t149");
  for (const auto& s : texts) EXPECT_EQ(out.at(s), "uk:" + s);
  // Names the engine that finished the work, although the first 100 texts came from Google.
  EXPECT_EQ(t.last_engine, "deepl");
  // The Google failure leaves no trace here, because a later engine took over all that was left.
  EXPECT_EQ(t.warning, "");
  EXPECT_EQ(t.cache_size(), 150u);
}

TEST_F(TranslatorLogicTest, EveryEngineFailingKeepsWhatSucceededAndJoinsTheMessages) {
  Texts texts(30, "");
  for (int i = 0; i < 30; ++i) texts[i] = "w" + std::to_string(i);
  int free_calls = 0;
  ScriptedTranslator t("", "gk", "free", cache,
                       [&](const std::string& code, const Texts& b) -> Texts {
                         // The free engine takes 25 texts a batch: the first 25 succeed, the other
                         // 5 fail there and then fail again at Google.
                         if (code == "free" && ++free_calls == 1) return tag_all(b);
                         throw TranslationError(code + " failed");
                       });
  t.last_engine = "cache";
  auto out = t.translate_many(texts);
  ASSERT_EQ(t.calls.size(), 3u);
  EXPECT_EQ(t.calls[2].engine, "google");
  EXPECT_EQ(t.calls[2].batch.size(), 5u) << "only what the first engine left";
  EXPECT_EQ(t.warning, "free failed / google failed");
  EXPECT_EQ(t.last_engine, "cache");
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(out.at(texts[i]), i < 25 ? "uk:" + texts[i] : texts[i]);
  // What succeeded is saved even though the call as a whole ended with a warning.
  EXPECT_EQ(nlohmann::json::parse(read_text_file(cache)).size(), 25u);
}

TEST_F(TranslatorLogicTest, ShortAnswerLeavesTextsForTheNextCallAndSurplusIsIgnored) {
  // Captured by reference and replaced halfway, so the same translator gets too few answers first
  // and too many later.
  Texts answer = {"один"};
  ScriptedTranslator t("", "", "auto", cache,
                       [&](const std::string&, const Texts&) { return answer; });
  // Answers are matched to texts by position. "two" has none, so it comes back as its own source
  // text and is not cached, and this counts neither as a failure nor as a reason for a warning.
  auto out = t.translate_many({"one", "two"});
  EXPECT_EQ(out.at("one"), "один");
  EXPECT_EQ(out.at("two"), "two");
  EXPECT_EQ(t.warning, "");
  EXPECT_EQ(t.last_engine, "free");
  ASSERT_EQ(t.calls.size(), 1u);

  answer = {"два", "зайве", "ще"};
  out = t.translate_many({"one", "two"});
  ASSERT_EQ(t.calls.size(), 2u);
  // Only the text left open is asked again. Of the three answers the first belongs to it and the
  // other two are dropped.
  EXPECT_EQ(t.calls[1].batch, Texts{"two"});
  EXPECT_EQ(out.at("two"), "два");
  EXPECT_EQ(t.cache_size(), 2u);
  EXPECT_EQ(read_text_file(cache), R"({"one": "один", "two": "два"})");
}

TEST_F(TranslatorLogicTest, OtherFailurePassesOutWithoutWritingTheFile) {
  Texts texts;
  for (int i = 0; i < 30; ++i) texts.push_back("s" + std::to_string(i));
  bool broken = true;
  int calls = 0;
  ScriptedTranslator t("", "", "free", cache, [&](const std::string&, const Texts& b) -> Texts {
    // An error of another kind than TranslationError, thrown on the second batch, when 25 of the
    // 30 texts are already translated.
    if (broken && ++calls == 2) throw VelmoriError("JSONDecodeError", "bad body");
    return tag_all(b);
  });
  t.last_engine = "google";
  t.warning = "old";
  try {
    t.translate_many(texts);
    FAIL() << "no failure";
  } catch (const TranslationError&) {
    FAIL() << "became a TranslationError";
  } catch (const VelmoriError& e) {
    EXPECT_EQ(e.kind(), "JSONDecodeError");
    EXPECT_STREQ(e.what(), "bad body");
  }
  // The old warning was cleared before the engine was called, so it does not survive the
  // exception. last_engine is set only on success and still holds the marker.
  EXPECT_EQ(t.warning, "");
  EXPECT_EQ(t.last_engine, "google");
  // The exception leaves translate_many before the save, so the first batch exists in memory
  // alone.
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_EQ(t.cache_size(), 25u) << "the first batch stays in memory";

  broken = false;
  auto out = t.translate_many({"new"});
  EXPECT_EQ(out.at("new"), "uk:new");
  // The next call that succeeds writes the whole cache: the 25 entries kept from the broken call
  // and the new one.
  EXPECT_EQ(nlohmann::json::parse(read_text_file(cache)).size(), 26u);
}

TEST_F(TranslatorLogicTest, MultiLineTextIsSentFlatAndCachedAsGiven) {
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  const std::string given = "to run;\n  to dash\r\nabout\rquickly";
  auto out = t.translate_many({given});
  ASSERT_EQ(t.calls.size(), 1u);
  // Each run with a line feed, "\n  " and "\r\n", became one space, while the lone carriage return
  // before "quickly" stayed.
  EXPECT_EQ(t.calls[0].batch, Texts{"to run; to dash about\rquickly"});
  // The caller looks up the text it passed in, so both the map and the cache file use the
  // unflattened text as the key.
  EXPECT_EQ(out.at(given), "uk:to run; to dash about\rquickly");
  EXPECT_EQ(read_text_file(cache),
            "{\"to run;\\n  to dash\\r\\nabout\\rquickly\": \"uk:to run; to dash about\\rquickly\"}");
}

TEST_F(TranslatorLogicTest, BatchesAreCutFromTheUnflattenedLengths) {
  // 2501 code points as given, 2500 once flattened: the cut counts 2501.
  const Texts texts = {repeat_cp("a", 1000) + "\n\n" + "b", repeat_cp("c", 1498)};
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  // 1000 + 2 + 1 code points in the first text and 1498 in the second make 2501, one over the
  // limit of the free engine. Cut after flattening, they would be 1002 + 1498 = 2500 and go out as
  // one batch.
  t.translate_many(texts);
  ASSERT_EQ(t.calls.size(), 2u);
  EXPECT_EQ(t.calls[0].batch, Texts{repeat_cp("a", 1000) + " b"});
  EXPECT_EQ(t.calls[1].batch, Texts{texts[1]});
}

TEST_F(TranslatorLogicTest, KeysAreTrimmedAtConstruction) {
  // Trimming takes tabs, line feeds and the wide space U+3000 as well as plain spaces.
  ScriptedTranslator t(" \tdk\u3000", "\ngk  ", "google", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  EXPECT_EQ(t.google_key, "gk");
  EXPECT_EQ(t.deepl_key, "dk");
  // A key of nothing but blanks is empty after trimming and so counts as not entered.
  ScriptedTranslator blank("", " \u3000 ", "google", cache,
                           [](const std::string&, const Texts& b) { return tag_all(b); });
  blank.translate_many({"x"});
  EXPECT_EQ(blank.warning, "Google APIキーが入力されていません。");
}

// ---- the cache file ------------------------------------------------------------

TEST_F(TranslatorLogicTest, UnusableFilesGiveAnEmptyCache) {
  // Broken JSON, whole JSON that is not an object, an empty file, a cut-off object, text behind
  // the object and a byte that is not UTF-8. Such a file is dropped as a whole: the entry in front
  // of "trailing" is not rescued.
  const std::vector<std::string> bodies = {
      "not json", "[[\"a\", \"b\"]]", "\"a\"", "42", "null", "", "{\"a\": \"b\"",
      "{\"a\": \"b\"} trailing", "{\"a\": \"\xff\"}",
  };
  for (const auto& body : bodies) {
    write_text_file(cache, body);
    ScriptedTranslator t("", "", "free", cache,
                         [](const std::string&, const Texts& b) { return tag_all(b); });
    EXPECT_EQ(t.cache_size(), 0u) << body;
    auto out = t.translate_many({"a"});
    EXPECT_EQ(out.at("a"), "uk:a") << body;
    // The unusable file does not block saving; it is replaced by the new cache.
    EXPECT_EQ(read_text_file(cache), R"({"a": "uk:a"})") << body;
  }
  std::filesystem::remove(cache);
  ScriptedTranslator missing("", "", "free", cache,
                             [](const std::string&, const Texts& b) { return tag_all(b); });
  EXPECT_EQ(missing.cache_size(), 0u);
  EXPECT_EQ(missing.cache_path(), cache);
}

TEST_F(TranslatorLogicTest, MembersThatAreNotStringsAreSkipped) {
  write_text_file(cache,
                  R"({"n": 1, "a": "А", "o": {"x": "y", "z": [1, "w"]}, "l": ["q"], "t": true,)"
                  R"( "z": null, "b": "Б", "a2": "", "dup": "1", "dup": "2"})");
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  // a, b, a2 and dup. Strings nested in an object or a list are not lifted out, which is why "x"
  // has to be sent below.
  EXPECT_EQ(t.cache_size(), 4u);
  auto out = t.translate_many({"a", "b", "a2", "dup", "n", "x"});
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0].batch, (Texts{"n", "x"}));
  EXPECT_EQ(out.at("a"), "А");
  // An empty translation in the file is a valid hit and is not asked for again.
  EXPECT_EQ(out.at("a2"), "");
  // With a repeated key the last value wins.
  EXPECT_EQ(out.at("dup"), "2");
  // The skipped members are gone from the file after the save. "n" is back only as a new entry, at
  // the end and not in its old place.
  EXPECT_EQ(read_text_file(cache),
            R"({"a": "А", "b": "Б", "a2": "", "dup": "2", "n": "uk:n", "x": "uk:x"})");
}

TEST_F(TranslatorLogicTest, FileBytesAreExact) {
  // Spacing and an escape that a save would not produce, to show that loaded entries are rewritten
  // in the common form too.
  write_text_file(cache, "{\"z\":\"я\",\"a\" : \"\\u0431\"}");
  ScriptedTranslator t("", "", "free", cache, [](const std::string&, const Texts& b) {
    Texts out;
    // Gathers the characters that matter to a JSON writer: tab, quote, backslash, slash and a
    // control character.
    for (const auto& s : b) out.push_back("«" + s + "»\t\"\\/\x01");
    return out;
  });
  t.translate_many({"猫 \"cat\"", "back\\slash", "e\u00e9"});
  // The form is fixed: ", " and ": " as separators, letters outside ASCII written as themselves,
  // so the escaped letter of "a" comes out as "б". Quote, backslash, tab and the control character
  // are escaped; the slash is not.
  EXPECT_EQ(read_text_file(cache),
            "{\"z\": \"я\", \"a\": \"б\", "
            "\"猫 \\\"cat\\\"\": \"«猫 \\\"cat\\\"»\\t\\\"\\\\/\\u0001\", "
            "\"back\\\\slash\": \"«back\\\\slash»\\t\\\"\\\\/\\u0001\", "
            "\"eé\": \"«eé»\\t\\\"\\\\/\\u0001\"}");
  // What was written reads back the same.
  ScriptedTranslator again("", "", "free", cache,
                           [](const std::string&, const Texts& b) { return tag_all(b); });
  EXPECT_EQ(again.cache_size(), 5u);
  auto out = again.translate_many({"back\\slash"});
  EXPECT_EQ(out.at("back\\slash"), "«back\\slash»\t\"\\/\x01");
  EXPECT_TRUE(again.calls.empty());
}

TEST_F(TranslatorLogicTest, FailedWriteIsIgnoredAndLeavesNoTemporaryFile) {
  // A folder where the file should be: the rename over it fails.
  std::filesystem::create_directory(cache);
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  auto out = t.translate_many({"a"});
  // The cache file is only an aid, so a save that fails must not cost the caller the translation.
  EXPECT_EQ(out.at("a"), "uk:a");
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  // The folder itself must be the only entry, which means that the temporary file was removed
  // after the failed rename.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string(), cache) << "left behind";

  // A folder that does not exist: nothing to write into, still no failure.
  ScriptedTranslator nowhere("", "", "free", dir.file("missing/cache.json"),
                             [](const std::string&, const Texts& b) { return tag_all(b); });
  EXPECT_EQ(nowhere.translate_many({"b"}).at("b"), "uk:b");
}

TEST_F(TranslatorLogicTest, EachSaveUsesItsOwnTemporaryFile) {
  // Another instance of the program busy at "<cache>.tmp" (here: a folder in the way)
  // must not stop this one from saving, nor share its temporary file.
  std::filesystem::create_directory(cache + ".tmp");
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  // Two saves, so that the second has to replace the file of the first with the folder still in
  // the way.
  t.translate_many({"a"});
  t.translate_many({"b"});
  EXPECT_EQ(read_text_file(cache), R"({"a": "uk:a", "b": "uk:b"})");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the cache and the folder placed there remain; neither save left its temporary file
  // behind.
  EXPECT_EQ(names, (std::vector<std::string>{"cache.json", "cache.json.tmp"}));
}

TEST_F(TranslatorLogicTest, LargeFileLoadsEveryMember) {
  // Built in the very form a save writes, so that the saved file can be compared as one string at
  // the end.
  std::string body = "{";
  for (int i = 0; i < 100000; ++i) {
    if (i) body += ", ";
    body += "\"source " + std::to_string(i) + "\": \"джерело " + std::to_string(i) + "\"";
  }
  body += "}";
  write_text_file(cache, body);
  ScriptedTranslator t("", "", "free", cache,
                       [](const std::string&, const Texts& b) { return tag_all(b); });
  EXPECT_EQ(t.cache_size(), 100000u);
  auto out = t.translate_many({"source 99999", "new"});
  EXPECT_EQ(out.at("source 99999"), "джерело 99999");
  // Drops the closing brace, so the expected text is the old body with one more entry at its end.
  // This also proves that the order of all loaded entries is kept.
  body.pop_back();
  EXPECT_EQ(read_text_file(cache), body + ", \"new\": \"uk:new\"}");
}

// With no home folder the window asks for no cache file: the cache lives in memory, nothing
// is read, nothing is written (never a file in the current folder).
TEST(TranslatorPathTest, WithoutACacheFileNothingIsReadOrWritten) {
  class InMemory : public Translator {
   public:
    // With no keys and the engine "free" the plan holds the keyless engine alone, so overriding
    // that one method keeps the test off the network.
    explicit InMemory(TranslatorConfig c) : Translator("", "", "free", std::move(c)) {}

   private:
    std::vector<std::string> _google_free(const std::vector<std::string>& batch) override { return tag_all(batch); }
  };
  TempDir home, current;
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const auto old_dir = std::filesystem::current_path();
  // HOME and the current folder belong to the whole process, so both are put back at the end for
  // the tests that follow.
  setenv("HOME", home.path().c_str(), 1);
  std::filesystem::current_path(current.path());
  // A bait at the default path: if it were read, "dog" would come back as "old".
  write_text_file(home.file(".velmori_uk_cache.json"), R"({"dog": "old"})");
  {
    TranslatorConfig c;
    c.cache_file = false;
    InMemory t(c);
    EXPECT_EQ(t.cache_path(), "");
    EXPECT_EQ(t.cache_size(), 0u);
    EXPECT_EQ(t.translate_many({"dog"}).at("dog"), "uk:dog");
    // The second call is answered from memory, which shows that the cache still works without a
    // file.
    EXPECT_EQ(t.translate_many({"dog"}).at("dog"), "uk:dog");
    EXPECT_EQ(t.last_engine, "cache");
  }
  EXPECT_TRUE(std::filesystem::is_empty(current.path()));
  EXPECT_EQ(read_text_file(home.file(".velmori_uk_cache.json")), R"({"dog": "old"})");
  std::filesystem::current_path(old_dir);
  setenv("HOME", old_home.c_str(), 1);
}

TEST(TranslatorPathTest, DefaultCacheIsInTheHomeFolder) {
  TempDir home;
  const char* old = std::getenv("HOME");
  // A later setenv may invalidate the pointer from getenv, so the value is copied. The pointer
  // itself then serves only to tell whether HOME was set at all.
  std::string saved = old ? old : "";
  setenv("HOME", home.path().c_str(), 1);
  {
    // The default path depends on HOME at construction, so the translator is made after setenv.
    Translator t;
    EXPECT_EQ(t.cache_path(), home.path() + "/.velmori_uk_cache.json");
    EXPECT_EQ(t.engine, "auto");
    EXPECT_EQ(t.last_engine, "");
    EXPECT_EQ(t.warning, "");
  }
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

// ---- the keyless engine over a fake endpoint -----------------------------------------

// Each line of q comes back as "uk:" + line, one segment per line, as the endpoint does.
std::string answer_lines(const std::string& q) {
  nlohmann::json segments = nlohmann::json::array();
  std::size_t start = 0;
  while (true) {
    std::size_t nl = q.find('\n', start);
    std::string line = q.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Every segment but the last keeps its line feed, so the joined pieces have as many lines as
    // q: "one\ntwo" gives "uk:one\n" and "uk:two". A q without a line feed, even an empty one,
    // gives one segment.
    segments.push_back({"uk:" + line + (nl == std::string::npos ? "" : "\n"), line, nullptr});
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return nlohmann::json::array({segments, nullptr, "en"}).dump();
}

struct KeylessEndpoint {
  struct Seen {
    std::string target, q, agent;
  };
  // n is the number of the request, counted from 1, so a test can let one particular request fail.
  std::function<void(const std::string& q, int n, httplib::Response&)> respond =
      [](const std::string& q, int, httplib::Response& res) {
        res.set_content(answer_lines(q), "application/json; charset=UTF-8");
      };
  std::mutex mutex;
  std::vector<Seen> seen;
  // Declared last and so destroyed first, while respond, mutex and seen still exist for a handler
  // that is running.
  FakeServer fake;

  KeylessEndpoint() {
    fake.server.Get("/translate_a/single", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
      int n;
      {
        std::lock_guard lock(mutex);
        seen.push_back({req.target, req.get_param_value("q"), req.get_header_value("User-Agent")});
        // Taken under the same lock as the push, so that no two requests get the same number.
        n = static_cast<int>(seen.size());
      }
      // Called after the lock is released, so a slow answer does not hold up the recording of
      // other requests.
      respond(req.get_param_value("q"), n, res);
    });
    fake.start();
  }
};

class KeylessTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string cache = dir.file("cache.json");
  // The lengths in seconds of the pauses the translator asked for.
  std::vector<double> pauses;
  KeylessEndpoint endpoint;  // outlives the translator and its kept-alive connection

  // The translator gets no keys, so with the engine "free" or "auto" the fake endpoint is its only
  // engine. Pauses are written down and not waited for, and scale multiplies the time limits.
  std::unique_ptr<Translator> make(const std::string& engine = "free", double scale = 1.0) {
    TranslatorConfig config;
    config.cache_path = cache;
    config.free_origin = endpoint.fake.origin();
    config.google_origin = "http://127.0.0.1:9";
    config.pause = [this](double s) { pauses.push_back(s); };
    config.timeout_scale = scale;
    return std::make_unique<Translator>("", "", engine, config);
  }
};

TEST_F(KeylessTest, ExactQueryInOrderWithTheUserAgent) {
  auto t = make();
  auto out = t->translate_many({"a cat & a dog?"});
  EXPECT_EQ(out.at("a cat & a dog?"), "uk:a cat & a dog?");
  ASSERT_EQ(endpoint.seen.size(), 1u);
  const auto& seen = endpoint.seen[0];
  // parse_pairs splits at "&" before it decodes, so an "&" in the text that was sent unencoded
  // would show up as an extra pair.
  auto pairs = parse_pairs(raw_query(seen.target));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"client", "gtx"}, {"sl", "en"}, {"tl", "uk"}, {"dt", "t"}, {"q", "a cat & a dog?"}};
  EXPECT_EQ(pairs, expected) << seen.target;
  EXPECT_EQ(seen.target.substr(0, seen.target.find('?')), "/translate_a/single");
  EXPECT_EQ(seen.agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/128.0 Safari/537.36");
  EXPECT_EQ(t->last_engine, "free");
}

TEST_F(KeylessTest, BatchLimitsDecideTheRequests) {
  struct Case {
    const char* name;
    Texts texts;
    std::vector<std::size_t> lines;  // lines per request
  };
  Texts twenty_six;
  for (int i = 0; i < 26; ++i) twenty_six.push_back("w" + std::to_string(i));
  // 100 + 900 + 1500 code points are exactly 2500 and go in one request, although the line feed
  // between the two texts makes q one longer. The joining line feeds are not counted. One more "b"
  // splits the pair.
  const std::vector<Case> cases = {
      {"26 texts", twenty_six, {25, 1}},
      // Mostly ASCII: the fake server refuses request lines over 8 KiB.
      {"2500 code points", {repeat_cp("猫", 100) + repeat_cp("a", 900), repeat_cp("b", 1500)}, {2}},
      {"2501 code points", {repeat_cp("猫", 100) + repeat_cp("a", 900), repeat_cp("b", 1501)}, {1, 1}},
  };
  for (const auto& c : cases) {
    endpoint.seen.clear();
    // The second and third case share a text. Left in the file, it would be loaded by the next
    // translator and never be sent.
    std::filesystem::remove(cache);
    auto t = make();
    auto out = t->translate_many(c.texts);
    std::vector<std::size_t> lines;
    for (const auto& s : endpoint.seen)
      lines.push_back(static_cast<std::size_t>(std::count(s.q.begin(), s.q.end(), '\n')) + 1);
    EXPECT_EQ(lines, c.lines) << c.name;
    for (const auto& s : c.texts) EXPECT_EQ(out.at(s), "uk:" + s) << c.name;
    // Batches follow each other without a pause; pauses belong to the sending of single texts.
    EXPECT_TRUE(pauses.empty()) << c.name;
  }
}

TEST_F(KeylessTest, WrongLineCountFallsBackToOneTextAtATime) {
  endpoint.respond = [](const std::string& q, int, httplib::Response& res) {
    // Three lines asked, two come back; single texts come back with spaces around.
    const std::string piece =
        q.find('\n') != std::string::npos ? "uk:merged\nuk:rest" : " uk:" + q + " ";
    // With plain braces the library would take a list holding one pair that starts with a string
    // for an object, so the arrays are spelled out.
    const auto body = nlohmann::json::array({nlohmann::json::array({nlohmann::json::array({piece, q})})});
    res.set_content(body.dump(), "application/json");
  };
  auto t = make();
  auto out = t->translate_many({"one", "two", "three"});
  // One joined request and then one for each of the three texts. With two lines for three texts
  // nothing tells which line belongs to which text, so the whole joined answer is dropped.
  ASSERT_EQ(endpoint.seen.size(), 4u);
  EXPECT_EQ(endpoint.seen[0].q, "one\ntwo\nthree");
  EXPECT_EQ(endpoint.seen[1].q, "one");
  EXPECT_EQ(endpoint.seen[3].q, "three");
  // One pause follows each single text that was answered, the last one included.
  EXPECT_EQ(pauses, (std::vector<double>{0.3, 0.3, 0.3}));
  EXPECT_EQ(out.at("one"), " uk:one ") << "single answers are not trimmed";
  EXPECT_EQ(out.at("three"), " uk:three ");
}

TEST_F(KeylessTest, JoinedAnswerLinesAreTrimmed) {
  endpoint.respond = [](const std::string&, int, httplib::Response& res) {
    // The two pieces join to two lines for two texts, so the joined answer is accepted. Each line
    // is then trimmed, of the wide space too.
    res.set_content(R"([[["  перше \n", "x"], ["\u3000друге", "y"]]])", "application/json");
  };
  auto t = make();
  auto out = t->translate_many({"first", "second"});
  EXPECT_EQ(out.at("first"), "перше");
  EXPECT_EQ(out.at("second"), "друге");
  EXPECT_TRUE(pauses.empty());
}

TEST_F(KeylessTest, FailureOfOneSingleTextDropsTheWholeBatch) {
  endpoint.respond = [](const std::string& q, int n, httplib::Response& res) {
    // One line for three texts forces the single requests; "one" is then answered and "two" is
    // refused.
    if (n == 1) {
      res.set_content(R"([[["only one line", "x"]]])", "application/json");
    } else if (q == "two") {
      res.status = 429;
    } else {
      res.set_content(answer_lines(q), "application/json");
    }
  };
  auto t = make();
  auto out = t->translate_many({"one", "two", "three"});
  EXPECT_EQ(endpoint.seen.size(), 3u) << "stops at the failing text";
  // "one" did get an answer, but a batch counts only as a whole, so neither the result nor the
  // cache keeps it.
  EXPECT_EQ(out.at("one"), "one");
  EXPECT_EQ(t->warning, RATE_LIMIT);
  EXPECT_EQ(t->cache_size(), 0u);
  // Only the pause after "one": a failure ends the batch at once.
  EXPECT_EQ(pauses, (std::vector<double>{0.3}));
}

TEST_F(KeylessTest, LongTextIsSentAsItsFirst3000CodePoints) {
  // 3004 code points, 3003 once flattened; a cut by bytes would stop much earlier.
  const std::string head = repeat_cp("é", 500) + repeat_cp("a", 2498);
  const std::string text = head + "\n\n" + "xyzw";
  auto t = make();
  auto out = t->translate_many({text});
  ASSERT_EQ(endpoint.seen.size(), 1u);
  // The head has 500 + 2498 = 2998 code points; the space from flattening and the "x" bring it to
  // 3000, and "yzw" is cut off.
  EXPECT_EQ(endpoint.seen[0].q, head + " x");
  // The entry is still filed under the full text.
  EXPECT_EQ(out.at(text), "uk:" + head + " x");
}

TEST_F(KeylessTest, StatusMessages) {
  const std::vector<std::pair<int, std::string>> cases = {
      {429, RATE_LIMIT},
      {403, RATE_LIMIT},
      {500, "Google翻訳エラー 500"},
      {404, "Google翻訳エラー 404"},
      {201, "Google翻訳エラー 201"},
      {400, "Google翻訳エラー 400"},
  };
  for (const auto& [status, message] : cases) {
    // A name from a structured binding cannot be captured directly in C++17, so the lambda makes
    // its own copy. The body is a well-formed answer on purpose: the status alone has to cause the
    // failure, even with 201.
    endpoint.respond = [status = status](const std::string&, int, httplib::Response& res) {
      res.status = status;
      res.set_content(R"([[["не те", "x"]]])", "application/json");
    };
    auto t = make();
    t->last_engine = "google";
    auto out = t->translate_many({"cat"});
    EXPECT_EQ(t->warning, message) << status;
    EXPECT_EQ(out.at("cat"), "cat") << status;
    EXPECT_EQ(t->last_engine, "google") << status;
    EXPECT_TRUE(std::filesystem::exists(cache)) << status;
  }
}

TEST_F(KeylessTest, RateLimitOnTheSecondBatchKeepsTheFirst) {
  endpoint.respond = [](const std::string& q, int n, httplib::Response& res) {
    if (n == 2) {
      res.status = 429;
      return;
    }
    res.set_content(answer_lines(q), "application/json");
  };
  Texts texts;
  for (int i = 0; i < 30; ++i) texts.push_back("w" + std::to_string(i));
  // The free engine without keys has no fall-back, so the last five texts keep their source text
  // while the first 25 are saved.
  auto t = make("free");
  t->last_engine = "deepl";
  auto out = t->translate_many(texts);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(out.at(texts[i]), i < 25 ? "uk:" + texts[i] : texts[i]);
  EXPECT_EQ(t->warning, RATE_LIMIT);
  EXPECT_EQ(t->last_engine, "deepl");
  EXPECT_EQ(nlohmann::json::parse(read_text_file(cache)).size(), 25u);
}

TEST_F(KeylessTest, PiecesAreJoinedSkippingEmptyOnes) {
  endpoint.respond = [](const std::string&, int, httplib::Response& res) {
    // Only the first element of each segment is used. An empty segment, a null and a null or empty
    // first element add nothing, and further elements are ignored, which leaves "Кіт" and " і
    // пес".
    res.set_content(R"([[["Кіт"], [], null, [null, "x"], ["", "y"], [" і пес", "z", 3]], null])",
                    "application/json");
  };
  auto t = make();
  EXPECT_EQ(t->translate_many({"cat and dog"}).at("cat and dog"), "Кіт і пес");
}

TEST_F(KeylessTest, AnswerOfAnotherShapeIsNotATranslationError) {
  const std::vector<std::string> bodies = {
      "not json", "{}", "[]", "[1]", "[null]", "[{\"a\": 1}]", "[[\"Кіт\"]]", "[[[5]]]",
      "[[[[\"x\"]]]]", "[[[true]]]",
  };
  for (const auto& body : bodies) {
    endpoint.respond = [body](const std::string&, int, httplib::Response& res) {
      res.set_content(body, "application/json");
    };
    std::filesystem::remove(cache);
    auto t = make();
    bool other = false;
    try {
      // A TranslationError is swallowed and leaves the flag false, so the case fails. An answer of
      // an unexpected shape has to leave translate_many as another exception, with no warning set
      // and no file written.
      t->translate_many({"cat"});
    } catch (const TranslationError&) {
    } catch (const std::exception&) {
      other = true;
    }
    EXPECT_TRUE(other) << body;
    EXPECT_EQ(t->warning, "") << body;
    EXPECT_FALSE(std::filesystem::exists(cache)) << body;
  }
}

TEST_F(KeylessTest, ConnectionFailureMessage) {
  std::string closed;
  {
    // Started only to get an address that was really in use. The server is gone at the end of the
    // block, so connecting there fails.
    FakeServer gone;
    gone.start();
    closed = gone.origin();
  }
  TranslatorConfig config;
  config.cache_path = cache;
  config.free_origin = closed;
  Translator t("", "", "free", config);
  t.translate_many({"cat"});
  const std::string prefix = "Google翻訳に接続できません: ";
  // rfind with position 0 tests for the beginning only. The detail behind the prefix depends on
  // the system, so the test asks just that there is some, without the name of an error type in it.
  ASSERT_EQ(t.warning.rfind(prefix, 0), 0u) << t.warning;
  EXPECT_GT(t.warning.size(), prefix.size());
  EXPECT_EQ(t.warning.find("ConnectionError"), std::string::npos) << t.warning;
}

TEST_F(KeylessTest, TimeOutMessage) {
  endpoint.respond = [](const std::string& q, int, httplib::Response& res) {
    // Well past the scaled limit of 100 ms, so the client gives up before the answer is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    res.set_content(answer_lines(q), "application/json");
  };
  auto t = make("free", 0.004);  // 25 s becomes 100 ms
  auto out = t->translate_many({"cat"});
  EXPECT_EQ(out.at("cat"), "cat");
  const std::string prefix = "Google翻訳に接続できません: ";
  // A time-out is reported with the same prefix as a failed connection, and the caller gets the
  // source text back.
  ASSERT_EQ(t->warning.rfind(prefix, 0), 0u) << t->warning;
  EXPECT_EQ(t->warning.find("Timeout"), std::string::npos) << t->warning;
}

}  // namespace
