#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "local_dictionary/edict_labels.h"
#include "local_dictionary/pages.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::string EXCERPT = std::string(VELMORI_FIXTURES_DIR) + "/edict_excerpt.euc-jp";

std::shared_ptr<const LocalDictionary> excerpt() {
  static const auto dictionary = LocalDictionary::load(EXCERPT);
  return dictionary;
}

// The excerpt as a machine without the MeCab dictionary has it.
std::shared_ptr<const LocalDictionary> excerpt_without_mecab() {
  static const auto dictionary = LocalDictionary::load(EXCERPT, "/nonexistent/ipadic");
  return dictionary;
}

// The headwords of one API page, in order.
std::vector<std::string> headwords(const LocalDictionary& d, std::string_view keyword, int page = 1) {
  std::vector<std::string> out;
  const json result = d.api_page(keyword, page);
  for (const json& entry : result["data"]) {
    const json& form = entry["japanese"][0];
    out.push_back(form.contains("word") ? form["word"].get<std::string>() : form["reading"].get<std::string>());
  }
  return out;
}

json entry_for(const LocalDictionary& d, std::string_view keyword, const std::string& slug) {
  const json result = d.api_page(keyword, 1);
  for (const json& entry : result["data"])
    if (entry["slug"] == slug) return entry;
  return nullptr;
}

// The Ukrainian the entry carries beside its labels.
json ukrainian(const json& labels) {
  json out = json::array();
  for (const json& label : labels) out.push_back(std::string(edict::uk_label(label.get<std::string>())));
  return out;
}

json sense(json pos, json definitions, json tags = json::array(), json see_also = json::array()) {
  return {{"english_definitions", definitions}, {"parts_of_speech", pos}, {"links", json::array()},
          {"tags", tags}, {"restrictions", json::array()}, {"see_also", see_also},
          {"antonyms", json::array()}, {"source", json::array()}, {"info", json::array()},
          {"_pos_uk", ukrainian(pos)}, {"_tags_uk", ukrainian(tags)}, {"_info_uk", json::array()}};
}

TEST(LocalDictionaryEntries, ReadsEveryEntryOfTheExcerpt) {
  // 29 lines below the header: 犬/狗, 行く×2, いさぎ良い/潔い and the two ラー油 lines join.
  EXPECT_EQ(excerpt()->entry_count(), 25u);
}

TEST(LocalDictionaryEntries, AnEntryHasItsFormsSensesLabelsAndTagsExactly) {
  const json inu = entry_for(*excerpt(), "犬", "犬");
  const json expected = {
      {"slug", "犬"},
      {"is_common", true},
      {"tags", json::array()},
      {"jlpt", json::array()},
      {"japanese", {{{"word", "犬"}, {"reading", "いぬ"}}, {{"word", "狗"}, {"reading", "いぬ"}}}},
      {"senses",
       {sense({"Noun"}, {"dog (Canis (lupus) familiaris)"}),
        sense({"Noun"}, {"squealer", "rat", "snitch"}, {"Derogatory", "Usually written using kana alone"}),
        sense({"Noun, used as a prefix"}, {"counterfeit", "inferior"})}},
      {"attribution", {{"jmdict", true}, {"jmnedict", false}, {"dbpedia", false}}},
  };
  EXPECT_EQ(inu, expected) << inu.dump(1);
  EXPECT_EQ(inu["senses"][1]["_tags_uk"], json({"зневажливе", "зазвичай пишеться лише кана"}));
}

TEST(LocalDictionaryEntries, LinesWithTheSameGlossesSharingAFormAreOneEntry) {
  struct Case {
    const char* keyword;
    const char* slug;
    json japanese;
    bool common;
  };
  const Case cases[] = {
      {"行く", "行く", {{{"word", "行く"}, {"reading", "いく"}}, {{"word", "行く"}, {"reading", "ゆく"}}}, true},
      {"食べるラー油", "食べるラー油",
       {{{"word", "食べるラー油"}, {"reading", "たべるラーゆ"}}, {{"word", "食べる辣油"}, {"reading", "たべるラーゆ"}}},
       false},
      // The common, regular form is the headword, although the file has the other first.
      {"潔い", "潔い",
       {{{"word", "潔い"}, {"reading", "いさぎよい"}}, {{"word", "いさぎ良い"}, {"reading", "いさぎよい"}}}, true},
      // Kana only: a reading without a word.
      {"ワンコ", "ワンコ", {{{"reading", "ワンコ"}}}, false},
  };
  for (const Case& c : cases) {
    const json entry = entry_for(*excerpt(), c.keyword, c.slug);
    ASSERT_TRUE(entry.is_object()) << c.keyword;
    EXPECT_EQ(entry["japanese"], c.japanese) << c.keyword;
    EXPECT_EQ(entry["is_common"], c.common) << c.keyword;
  }
  // Same word, other glosses: two entries, the second slug numbered.
  EXPECT_EQ(headwords(*excerpt(), "猫"), (std::vector<std::string>{"猫", "猫", "猫かぶり"}));
  const json page = excerpt()->api_page("猫", 1);
  EXPECT_EQ(page["data"][0]["slug"], "猫");
  EXPECT_EQ(page["data"][1]["slug"], "猫-2");
  EXPECT_EQ(page["data"][1]["senses"], json::array({sense({"Noun"}, {"cat"}, {"Archaism"})}));
}

TEST(LocalDictionaryEntries, SeeAlsoCodesOfAFormAndUnknownCodes) {
  const json kaburi = entry_for(*excerpt(), "猫かぶり", "猫かぶり");
  // A code word that starts a later gloss of the sense is the gloss's own text.
  EXPECT_EQ(kaburi["senses"], json::array({sense({"Noun", "No-adjective"},
                                                 {"feigned innocence", "(ksb:) wolf in sheep's clothing"},
                                                 json::array(), {"猫を被る"})}));
  const json sou = entry_for(*excerpt(), "そう", "然う");
  EXPECT_EQ(sou["senses"], json::array({sense({"Adverb"}, {"so", "really"}, {"Usually written using kana alone"}),
                                        sense({"Interjection"}, {"(xyz) (seem) really?"})}));
  const json yuugata = entry_for(*excerpt(), "夕方", "夕方");
  EXPECT_EQ(yuugata["senses"][0]["parts_of_speech"],
            json({"Adverbial noun (fukushitekimeishi)", "Temporal noun (jisoumeishi)"}));
}

struct Order {
  const char* name;
  const char* keyword;
  std::vector<std::string> first;  // the page starts with these headwords, in this order
};

class SearchOrderTest : public testing::TestWithParam<Order> {};

TEST_P(SearchOrderTest, PutsTheseFirst) {
  const auto got = headwords(*excerpt(), GetParam().keyword);
  const auto& want = GetParam().first;
  ASSERT_GE(got.size(), want.size()) << GetParam().keyword;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())), want)
      << GetParam().keyword;
}

INSTANTIATE_TEST_SUITE_P(
    Search, SearchOrderTest,
    testing::Values(
        // Exact matches before prefix matches, common first within each.
        Order{"exact_before_prefix", "食べる", {"食べる", "食べるラー油"}},
        Order{"common_prefix_first", "たべ", {"食べる", "食べ物", "食べるラー油"}},
        Order{"reading", "いぬ", {"犬", "イヌ"}},
        Order{"other_form", "狗", {"犬"}},
        // Hiragana and katakana match each other.
        Order{"katakana_finds_hiragana", "タベル", {"食べる"}},
        Order{"hiragana_finds_katakana", "わんこ", {"ワンコ"}},
        Order{"katakana_inside", "たべるらーゆ", {"食べるラー油"}},
        // Rōmaji.
        Order{"romaji", "taberu", {"食べる"}},
        Order{"romaji_upper_case", "TABERU", {"食べる"}},
        Order{"romaji_inflected", "tabemashita", {"食べる"}},
        Order{"full_width_romaji", "ｔａｂｅｒｕ", {"食べる"}},
        // Inflected forms find their dictionary form; a word of another class does not count.
        Order{"polite_past", "たべました", {"食べる"}},
        Order{"negative_past", "食べなかった", {"食べる"}},
        Order{"iku_te_form", "行って", {"行く", "行う"}},
        // A form of a common irregular verb before a rare noun of that reading.
        Order{"common_verb_before_rare_noun", "いって", {"行く", "一手"}},
        Order{"adjective_te_form", "高くて", {"高い"}},
        Order{"adjective_negative", "たかくない", {"高い"}},
        Order{"kuru", "きました", {"来る"}},
        Order{"suru_noun", "勉強しました", {"勉強"}},
        Order{"godan_passive", "書かれた", {"書く"}},
        Order{"godan_te", "読んで", {"読む"}},
        Order{"godan_su", "話して", {"話す"}},
        Order{"godan_u", "言って", {"言う"}},
        // English whole words: a gloss that is the word first, then glosses holding it; never
        // a word that only contains it.
        Order{"english", "dog", {"犬", "イヌ", "ワンコ", "ホットドッグ"}},
        Order{"english_upper_case", "DOG", {"犬"}},
        Order{"english_verb", "eat", {"食べる"}},
        Order{"english_phrase", "to eat", {"食べる"}},
        Order{"english_to_is_a_verb", "to go", {"行く"}},
        Order{"english_without_to", "go", {"碁", "行く"}},
        Order{"english_phrase_inside", "live on", {"食べる"}}),
    [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

TEST(LocalDictionarySearch, EnglishMatchesWholeWordsOnly) {
  EXPECT_EQ(headwords(*excerpt(), "dogma"), std::vector<std::string>{"ドグマ"});
  // "do" is also rōmaji: ど starts ドグマ, after the English match.
  EXPECT_EQ(headwords(*excerpt(), "do"), (std::vector<std::string>{"行う", "ドグマ"}));
  EXPECT_TRUE(headwords(*excerpt(), "og").empty());
  // "hot dog" is one gloss; "hot" alone finds it too; "dogs" is the plural of "dog" and finds
  // the dog first.
  EXPECT_EQ(headwords(*excerpt(), "hot"), std::vector<std::string>{"ホットドッグ"});
  ASSERT_FALSE(headwords(*excerpt(), "dogs").empty());
  EXPECT_EQ(headwords(*excerpt(), "dogs").front(), "犬");
}

TEST(LocalDictionaryWithoutMecab, SearchesAsBeforeAndSaysOnceWhatIsMissing) {
  const LocalDictionary& plain = *excerpt_without_mecab();
  EXPECT_NE(plain.missing().find("mecab-ipadic-utf8"), std::string::npos) << plain.missing();
  EXPECT_EQ(headwords(plain, "犬"), headwords(*excerpt(), "犬"));
  EXPECT_EQ(headwords(plain, "たべました"), std::vector<std::string>{"食べる"});
  // A sentence is not split: nothing, and no word row.
  const json page = plain.api_page("犬は食べる", 1);
  EXPECT_TRUE(page["data"].empty());
  EXPECT_FALSE(page.contains("_split"));
}

TEST(LocalDictionarySearch, ADeinflectedCandidateNeedsTheMatchingWordClass) {
  // 高くて could be the te-form of a verb 高くる, and 書いて of 書く only as a godan verb: the
  // dictionary's 書く is godan, its 高い an adjective, so each finds exactly one entry.
  EXPECT_EQ(headwords(*excerpt(), "高くて"), std::vector<std::string>{"高い"});
  // 勉強 is a noun that takes する: found through し-forms, not through a godan reading.
  EXPECT_EQ(headwords(*excerpt(), "勉強した"), std::vector<std::string>{"勉強"});
  EXPECT_TRUE(headwords(*excerpt_without_mecab(), "犬て").empty());
}

// A dictionary of many kana words, all starting with ねこ, half of them common.
std::shared_ptr<const LocalDictionary> many(int count) {
  const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
  std::string utf8;
  for (int i = 0; i < count; ++i) {
    std::string word = "ねこ";
    for (int n = i; n > 0; n /= 10) word += kana[n % 10];
    utf8 += word + " /(n) word " + std::to_string(i) + "/" + (i % 2 ? "(P)/" : "") + "\n";
  }
  return LocalDictionary::from_bytes(encode_as(utf8, "EUC-JP"));
}

TEST(LocalDictionarySearch, TheSpellingInEverydayKanjiHeadsItsEntry) {
  // 目 is in thousands of common words, 眼 in none but its own; IPAdic's costs alone put
  // 眼【め】 (4540) before 目【め】 (6210), as they put 河 before 川.
  const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
  std::string utf8 = "目 [め] /(n) eye/eyeball/(P)/\n眼 [め] /(n) eye/eyeball/(P)/\n";
  for (int i = 1; i <= 4096; ++i) {
    std::string suffix;
    for (int n = i; n > 0; n /= 10) suffix += kana[n % 10];
    utf8 += "お目" + suffix + " [おめ" + suffix + "] /(n) word " + std::to_string(i) + "/(P)/\n";
  }
  const auto d = LocalDictionary::from_bytes(encode_as(utf8, "EUC-JP"));
  for (const char* keyword : {"眼", "め", "eye"}) {
    const auto found = headwords(*d, keyword);
    ASSERT_FALSE(found.empty()) << keyword;
    EXPECT_EQ(found.front(), "目") << keyword;
  }
}

TEST(LocalDictionarySearch, PagesNeverRepeatOrSkipAnEntry) {
  const auto d = many(95);
  std::set<std::string> seen;
  std::vector<std::size_t> sizes;
  for (int page = 1; page <= 6; ++page) {
    const json data = d->api_page("ねこ", page)["data"];
    sizes.push_back(data.size());
    for (const json& entry : data) EXPECT_TRUE(seen.insert(entry["slug"].get<std::string>()).second) << entry["slug"];
    // The same page twice is the same page.
    EXPECT_EQ(d->api_page("ねこ", page), d->api_page("ねこ", page));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 20, 20, 20, 15, 0}));
  // Only the page of the last entries, and those after it, say they are the last.
  for (int page = 0; page <= 6; ++page) EXPECT_EQ(d->search("ねこ", page).last, page < 1 || page >= 5) << page;
  EXPECT_TRUE(many(40)->search("ねこ", 2).last) << "a full page can be the last";
  EXPECT_EQ(seen.size(), 95u);
  // The exact match, then the common words first across pages.
  const json first = d->api_page("ねこ", 1);
  EXPECT_EQ(first["data"][0]["slug"], "ねこ");
  for (std::size_t i = 1; i < 20; ++i) EXPECT_TRUE(first["data"][i]["is_common"].get<bool>()) << i;
  const json third = d->api_page("ねこ", 3);
  EXPECT_TRUE(third["data"][7]["is_common"].get<bool>());
  EXPECT_FALSE(third["data"][8]["is_common"].get<bool>());
}

TEST(LocalDictionarySearch, ApiPageHasTheServiceShape) {
  const json page = excerpt()->api_page("犬", 1);
  EXPECT_EQ(page["meta"], json({{"status", 200}}));
  EXPECT_TRUE(page["data"].is_array());
  for (int bad_page : {0, -1, -2147483647 - 1, 2, 2147483647})
    EXPECT_EQ(excerpt()->api_page("犬", bad_page), json({{"meta", {{"status", 200}}}, {"data", json::array()}}))
        << bad_page;
}

TEST(LocalDictionarySearch, BadKeywordsGiveAResultOrAnEmptyPage) {
  const std::string long_word(10000, 'a');
  std::string long_kana;
  for (int i = 0; i < 3334; ++i) long_kana += "ました";
  const std::vector<std::string> keywords = {
      "", " ", "\xE3\x80\x80\t\n", long_word, long_kana, "\xFF\xFE", "\xE7\x8A", "犬\xC3", "%", "#", "/",
      "..", "../../etc/passwd", "%2e%2e", "'", "-", "()", "(n)", "nn", std::string("\0犬", 4)};
  for (const std::string& keyword : keywords) {
    const json page = excerpt()->api_page(keyword, 1);
    EXPECT_EQ(page["meta"]["status"], 200);
    EXPECT_NO_THROW(page.dump()) << keyword;
    EXPECT_NO_THROW(excerpt()->completions(keyword));
  }
  for (const char* empty : {"", " ", "\xE3\x80\x80"}) EXPECT_TRUE(excerpt()->api_page(empty, 1)["data"].empty());
  // Surrounding white space is no part of the keyword; an invalid byte is no letter.
  EXPECT_EQ(headwords(*excerpt(), "\xE3\x80\x80犬 "), headwords(*excerpt(), "犬"));
}

// One entry of 20,000 lines (each form twice), as a crafted file can make: the forms were made
// unique by a linear search over those kept, 24 s for a page, and all of them were shown.
TEST(LocalDictionarySearch, AnEntryOfThousandsOfLinesGivesEachFormOnceUpToTheMost) {
  std::string edict;
  const auto digit = [](int d) { return std::string{'\xA3', static_cast<char>(0xB0 + d)}; };  // ０..９
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 10000; ++i) {
      std::string word;
      for (int n = i, k = 0; k < 4; ++k, n /= 10) word += digit(n % 10);
      edict += word + " [\xA4\xA4\xA4\xCC] /(n) dog/\n";  // いぬ
    }
  const auto d = LocalDictionary::from_bytes(edict, "");
  ASSERT_EQ(d->entry_count(), 1u);
  const json entry = d->api_page("いぬ", 1)["data"][0];
  const json& forms = entry["japanese"];
  EXPECT_EQ(forms.size(), local_dict::MAX_FORMS);
  std::set<std::string> distinct;
  for (const json& form : forms) distinct.insert(form.dump());
  EXPECT_EQ(distinct.size(), forms.size());
  EXPECT_EQ(forms[0], json({{"word", "００００"}, {"reading", "いぬ"}}));
}

TEST(LocalDictionaryCompletions, HeadwordsStartingWithTheTextCommonFirst) {
  EXPECT_EQ(excerpt()->completions("たべ"), (std::vector<std::string>{"食べる", "食べ物", "食べるラー油"}));
  EXPECT_EQ(excerpt()->completions("食べ"), (std::vector<std::string>{"食べる", "食べ物", "食べるラー油"}));
  EXPECT_EQ(excerpt()->completions("タベ", 1), std::vector<std::string>{"食べる"});
  // Rōmaji, also with a syllable still being typed.
  EXPECT_EQ(excerpt()->completions("tabe", 2), (std::vector<std::string>{"食べる", "食べ物"}));
  EXPECT_EQ(excerpt()->completions("tab", 1), std::vector<std::string>{"高い"});
  // One headword once, though both its forms match.
  EXPECT_EQ(excerpt()->completions("いぬ"), (std::vector<std::string>{"犬", "イヌ"}));
  EXPECT_TRUE(excerpt()->completions("").empty());
  EXPECT_TRUE(excerpt()->completions("犬", 0).empty());
  EXPECT_EQ(many(95)->completions("ねこ").size(), LocalDictionary::COMPLETIONS);
}

TEST(LocalDictionaryLoad, AMissingOrEmptyFileIsADictionaryError) {
  for (const std::string& path : {std::string("/nonexistent/edict"), std::string(VELMORI_FIXTURES_DIR)}) {
    try {
      LocalDictionary::load(path);
      ADD_FAILURE() << path;
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "DictionaryError");
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  for (const std::string bytes : {"", "\n\n", "not edict\n", "\xA4\xA2\xA4\xA4"}) {
    EXPECT_THROW(LocalDictionary::from_bytes(bytes), VelmoriError) << bytes;
  }
}

}  // namespace
