// Keywords as learners write them: tags, wildcards and quoted text, taken apart and searched.
#include "local_dictionary/local_dictionary.h"
#include "local_dictionary/query.h"
#include "local_dictionary/search_index.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using local_dict::parse_query;
using local_dict::wildcard_match;

// One keyword and what parse_query must make of it. tags is just the number of recognised tags,
// while no_data and unknown hold the tag's text with its #. "#jlpt-n5 #nonsense 猫" leaves 猫 as
// text, counts 0 tags and puts one tag in each list.
struct ParseCase {
  std::string keyword;
  std::string text;
  bool quoted;
  bool wildcard;
  std::size_t tags;
  std::vector<std::string> no_data;
  std::vector<std::string> unknown;
};

TEST(ParseQuery, TakesTagsQuotesAndWildcardsApart) {
  const ParseCase cases[] = {
      {"犬", "犬", false, false, 0, {}, {}},
      {"#common", "", false, false, 1, {}, {}},
      {"#noun 犬", "犬", false, false, 1, {}, {}},
      {"犬 #noun", "犬", false, false, 1, {}, {}},
      {"＃ＶＥＲＢ　たべる", "たべる", false, false, 1, {}, {}},  // full width, ideographic space
      {"#common #verb た*", "た*", false, true, 2, {}, {}},
      {"#jlpt-n5", "", false, false, 0, {"#jlpt-n5"}, {}},
      {"#jlpt-n5 #nonsense 猫", "猫", false, false, 0, {"#jlpt-n5"}, {"#nonsense"}},
      {"#v5k かく", "かく", false, false, 0, {}, {}},  // an EDICT code asked for by itself
      {"*べる", "*べる", false, true, 0, {}, {}},
      {"た？る", "た?る", false, true, 0, {}, {}},
      {"*ing*", "*ing*", false, true, 0, {}, {}},
      {"\"to eat\"", "to eat", true, false, 0, {}, {}},
      {"「食べる」", "食べる", true, false, 0, {}, {}},
      {"「た*」", "た*", true, false, 0, {}, {}},  // quoted: a star is a star
      {"元気ですか？", "元気ですか", false, false, 0, {}, {}},  // a question, not a wildcard
      {"what?", "what", false, false, 0, {}, {}},
      {"#", "", false, false, 0, {}, {}},
  };
  for (const ParseCase& c : cases) {
    const auto q = parse_query(c.keyword);
    EXPECT_EQ(q.text, c.text) << c.keyword;
    EXPECT_EQ(q.quoted, c.quoted) << c.keyword;
    EXPECT_EQ(q.wildcard, c.wildcard) << c.keyword;
    EXPECT_EQ(q.tags.size(), c.tags) << c.keyword;
    EXPECT_EQ(q.no_data, c.no_data) << c.keyword;
    EXPECT_EQ(q.unknown, c.unknown) << c.keyword;
  }
  // The three flags are independent, so one keyword can set them together.
  const auto special = parse_query("#words #names #kanji 日本");
  EXPECT_TRUE(special.words_only && special.names_only && special.kanji_first);
  // The table expects 0 in tags for this same keyword; the code is found here instead, without its
  // #.
  EXPECT_EQ(parse_query("#v5k かく").codes, std::vector<std::string>{"v5k"});
  EXPECT_TRUE(parse_query("犬").plain());
}

TEST(WildcardMatch, StarIsAnyRunQuestionMarkOneCharacter) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"たべる", "*べる", true},   {"たべる", "た?る", true},  {"たべる", "た??る", false},
      {"たべる", "た*", true},     {"たべる", "*", true},      {"", "*", true},
      {"", "?", false},            {"たべる", "?べ?", true},   {"しらべる", "*べる", true},
      {"べる", "*べる", true},     {"たべ", "*べる", false},   {"running", "*ing*", true},
      {"aaab", "*a*b", true},      {"ab", "a*b*c", false},     {"食べる", "食*る", true},
  };
  for (const auto& [text, pattern, expected] : cases)
    EXPECT_EQ(wildcard_match(text, pattern), expected) << text << " " << pattern;
}

// Entry lines the searches below count on. 溜る and 食う lack the (P) mark, so #common leaves them
// out; 大 stands before 大きい, so the search for big has to reorder them; ing occurs just in the
// gloss of ビル, building.
const char* const FIXTURE =
    "食べる [たべる] /(v1,vt) (1) to eat/(2) to live on/(P)/\n"
    "調べる [しらべる] /(v1,vt) to examine/to investigate/(P)/\n"
    "レベル /(n) level/(P)/\n"
    "他 [た] /(n) other/(P)/\n"
    "足りる [たりる] /(v1,vi) to be sufficient/(P)/\n"
    "溜る [たまる] /(v5r,vi) to collect/\n"
    "橋 [はし] /(n) bridge/(P)/\n"
    "箸 [はし] /(n) chopsticks/(P)/\n"
    "走る [はしる] /(v5r,vi) to run/(P)/\n"
    "は /(prt) topic marker particle/(P)/\n"
    "食う [くう] /(v5u,vt) to eat/\n"
    "大 [だい] /(pref) big/large/(P)/\n"
    "大きい [おおきい] /(adj-i) big/large/(P)/\n"
    "ビル /(n) building/(P)/\n"
    "犬 [いぬ] /(n) dog/(P)/\n";

std::shared_ptr<const LocalDictionary> fixture() {
  // Built on the first call and kept, so the tests that use it share one read-only dictionary. The
  // source text is UTF-8 and is turned into EUC-JP before it is read as a dictionary file.
  static const auto d = LocalDictionary::from_bytes(encode_as(FIXTURE, "EUC-JP"));
  return d;
}

std::vector<std::string> headwords(const LocalDictionary::Page& page) {
  std::vector<std::string> out;
  for (const auto& entry : page.entries) {
    const auto& form = entry["japanese"][0];
    // A form without "word" is named by its reading. The check comes first because [] on a const
    // json object needs the key to be there.
    out.push_back(form.contains("word") ? form["word"].get<std::string>() : form["reading"].get<std::string>());
  }
  return out;
}

struct SearchCase {
  std::string keyword;
  std::vector<std::string> expected;  // the whole first page
  bool ordered = true;  // false: in the order of the word costs, which the rules do not fix
};

TEST(LocalDictionaryQuery, EachFormFindsWhatItNames) {
  const SearchCase cases[] = {
      // Tags narrow, in any order, with a word or alone (by frequency: common words first).
      {"#noun はし", {"橋", "箸"}, false},
      {"#verb はしる", {"走る"}},
      {"#particle は", {"は"}},
      {"#v5r #intransitive", {"走る", "溜る"}},
      {"#v5u", {"食う"}},
      {"#transitive #common", {"食べる", "調べる"}},
      {"#adverb", {}},
      // Wildcards over written forms and readings: native words before a loanword that reads
      // the same, never split into words.
      {"*べる", {"食べる", "調べる", "レベル"}},
      {"た?る", {"食べる", "足りる", "溜る"}, false},
      {"ta?ru", {"食べる", "足りる", "溜る"}, false},
      {"た??る", {}},
      {"#common た*", {"他", "食べる", "足りる"}, false},
      {"*ing*", {"ビル"}},
      // Quoted: exactly, no deinflection.
      {"「食べた」", {}},
      {"\"to eat\"", {"食べる", "食う"}},
      // English: the word before an affix that means the same.
      {"big", {"大きい", "大"}},
  };
  const auto d = fixture();
  for (const SearchCase& c : cases) {
    const auto page = d->search(c.keyword, 1);
    auto found = headwords(page);
    auto expected = c.expected;
    // Sorting both lists takes the order out of the comparison, yet a missing, extra or doubled
    // headword still makes them differ. expected is a copy, since the table is const.
    if (!c.ordered) {
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(found, expected) << c.keyword;
    EXPECT_TRUE(page.split.empty()) << c.keyword;
  }
  // The same words unquoted still go through the rules.
  EXPECT_EQ(headwords(d->search("食べた", 1)).front(), "食べる");
}

TEST(LocalDictionaryQuery, ATagItCannotAnswerIsSaidOnceAndTheRestSearched) {
  const auto d = fixture();
  const auto page = d->search("#jlpt-n5 犬", 1);
  EXPECT_EQ(headwords(page), std::vector<std::string>{"犬"});
  EXPECT_NE(page.note.find("#jlpt-n5"), std::string::npos);
  EXPECT_NE(page.note.find("タグを除いて検索しました"), std::string::npos);
  // With no word left beside the tag there is nothing to search, so the page is empty and its note
  // is checked for another text than the one for a dropped tag.
  const auto alone = d->search("#jlpt-n5", 1);
  EXPECT_TRUE(alone.entries.empty());
  EXPECT_NE(alone.note.find("情報がありません"), std::string::npos);
  EXPECT_NE(d->search("#nonsense 犬", 1).note.find("#nonsense"), std::string::npos);
  EXPECT_TRUE(d->search("犬", 1).note.empty());
  // Said on the first page only.
  EXPECT_TRUE(d->search("#jlpt-n5 犬", 2).note.empty());
  // Names: none for #words, only them for #names, looked up without the tag.
  EXPECT_EQ(d->search("#words 犬", 1).names_wanted, LocalDictionary::Page::Names::none);
  const auto names = d->search("#names 犬", 1);
  EXPECT_EQ(names.names_wanted, LocalDictionary::Page::Names::only);
  EXPECT_TRUE(names.entries.empty());
  EXPECT_EQ(names.names_text, "犬");
  EXPECT_TRUE(d->search("#kanji 犬", 1).kanji_first);
}

TEST(LocalDictionaryQuery, AWildcardThatMatchesTooMuchListsTheMostAndSaysSo) {
  std::string utf8;
  const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
  // 200 words more than can be listed, so the limit has to cut the result.
  const int count = static_cast<int>(local_dict::SearchIndex::MAX_LISTED) + 200;
  for (int i = 0; i < count; ++i) {
    std::string word = "ねこ";
    // Spells i in kana digits, lowest first, which makes each word different: 123 gives ねこえうい. For
    // 0 nothing is added, and ねこ* still matches the bare ねこ because a star may take nothing.
    for (int n = i; n > 0; n /= 10) word += kana[n % 10];
    utf8 += word + " /(n) word " + std::to_string(i) + "/\n";
  }
  const auto d = LocalDictionary::from_bytes(encode_as(utf8, "EUC-JP"), "");
  const auto first = d->search("ねこ*", 1);
  EXPECT_NE(first.note.find("1000"), std::string::npos);
  std::size_t listed = 0;
  // Adds up the pages until one is marked last. The bound of 199 pages ends the loop if that mark
  // does not come.
  for (int page = 1; page < 200; ++page) {
    const auto p = d->search("ねこ*", page);
    listed += p.entries.size();
    if (p.last) break;
  }
  EXPECT_EQ(listed, local_dict::SearchIndex::MAX_LISTED);
  // Tags alone are bounded the same way.
  EXPECT_FALSE(d->search("#noun", 1).note.empty());
}

}  // namespace
