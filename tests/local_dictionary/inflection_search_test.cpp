// Inflected keywords against a small dictionary with one word of each class and homographs
// of other classes: the word each form leads to and the line that says how.
#include "local_dictionary/local_dictionary.h"

#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using nlohmann::json;

std::shared_ptr<const LocalDictionary> classes() {
  static const auto dictionary = LocalDictionary::from_bytes(encode_as(
      "食べる [たべる] /(v1,vt) to eat/(P)/\n"
      "呉れる [くれる] /(v1-s,vt) (uk) to give/(P)/\n"
      "買う [かう] /(v5u,vt) to buy/(P)/\n"
      "問う [とう] /(v5u-s,vt) to ask/\n"
      "書く [かく] /(v5k,vt) to write/(P)/\n"
      "行く [いく] /(v5k-s,vi) to go/(P)/\n"
      "泳ぐ [およぐ] /(v5g,vi) to swim/(P)/\n"
      "話す [はなす] /(v5s,vt) to speak/(P)/\n"
      "待つ [まつ] /(v5t,vt) to wait/(P)/\n"
      "死ぬ [しぬ] /(v5n,vi) to die/(P)/\n"
      "遊ぶ [あそぶ] /(v5b,vi) to play/(P)/\n"
      "読む [よむ] /(v5m,vt) to read/(P)/\n"
      "作る [つくる] /(v5r,vt) to make/(P)/\n"
      "有る [ある] /(v5r-i,vi) (uk) to be/(P)/\n"
      "仰る [おっしゃる] /(v5aru,vt) (uk) (hon) to say/(P)/\n"
      "為る [する] /(oK) (vs-i) (uk) to do/(P)/\n"
      "勉強 [べんきょう] /(n,vs) study/(P)/\n"
      "来る [くる] /(vk,vi) to come/(P)/\n"
      "信ずる [しんずる] /(vz,vt) to believe/(P)/\n"
      "高い [たかい] /(adj-i) high/(P)/\n"
      "美しい [うつくしい] /(adj-i) beautiful/(P)/\n"
      "寒い [さむい] /(adj-i) cold/(P)/\n"
      "良い [よい] /(adj-i) good/(P)/\n"
      "いい /(adj-ix) good/(P)/\n"
      // Homographs of other classes that no rule may reach.
      "高 [たか] /(n) quantity/\n"
      "書き [かき] /(n) writing/\n"
      "食べ [たべ] /(n) test noun/\n",
      "EUC-JP"), "");
  return dictionary;
}

struct Form {
  const char* kind;
  const char* typed;
  const char* word;  // the first entry's headword
  const char* line;  // its "_found_as" form
};

class InflectedSearchTest : public testing::TestWithParam<Form> {};

TEST_P(InflectedSearchTest, LeadsToTheWordAndSaysHow) {
  const Form& f = GetParam();
  const json page = classes()->api_page(f.typed, 1);
  ASSERT_FALSE(page["data"].empty()) << f.typed;
  const json& first = page["data"][0];
  const json& form = first["japanese"][0];
  EXPECT_EQ(form.contains("word") ? form["word"] : form["reading"], f.word) << f.typed;
  EXPECT_EQ(first.value("_found_as", json()), json({{"keyword", f.typed}, {"form", f.line}})) << f.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InflectedSearchTest,
    testing::Values(
        Form{"godan_u", "買わなかった", "買う", "заперечення, минулий час"},
        Form{"godan_u_s", "問うた", "問う", "минулий час"},
        Form{"godan_k", "書いて", "書く", "те-форма"},
        Form{"godan_k_s", "行った", "行く", "минулий час"},
        Form{"godan_g", "泳げる", "泳ぐ", "можливість"},
        Form{"godan_s", "話させる", "話す", "каузатив"},
        Form{"godan_t", "待たされた", "待つ", "каузатив (-су), пасив, минулий час"},
        Form{"godan_n", "死のう", "死ぬ", "спонукальна форма"},
        Form{"godan_b", "遊べば", "遊ぶ", "умовна форма"},
        Form{"godan_m", "読みやがる", "読む", "зневажливо (-яґару)"},
        Form{"godan_r_potential", "作れる", "作る", "можливість"},
        Form{"godan_r_i", "ありません", "有る", "ввічлива форма, заперечення"},
        Form{"godan_aru", "仰いました", "仰る", "ввічлива форма, минулий час"},
        Form{"ichidan", "食べさせられなかった", "食べる", "каузатив, пасив, заперечення, минулий час"},
        Form{"ichidan_colloquial", "食べりゃ", "食べる", "умовна форма"},
        Form{"kureru", "くれ", "呉れる", "наказовий спосіб"},
        Form{"suru", "しません", "為る", "ввічлива форма, заперечення"},
        Form{"suru_classical", "せず", "為る", "заперечення"},
        Form{"suru_noun", "勉強させられた", "勉強", "каузатив, пасив, минулий час"},
        Form{"zuru", "信じない", "信ずる", "заперечення"},
        Form{"kuru_kana", "こさせる", "来る", "каузатив"},
        Form{"kuru_kanji", "来られた", "来る", "можливість або пасив, минулий час"},
        Form{"short_causative", "買わす", "買う", "каузатив (-су)"},
        Form{"adjective", "高くなかった", "高い", "заперечення, минулий час"},
        Form{"adjective_classical", "美しき", "美しい", "класична означальна форма"},
        Form{"adjective_colloquial", "さみい", "寒い", "розмовна форма"},
        Form{"yoi", "よかった", "良い", "минулий час"},
        Form{"honorific", "お読みになる", "読む", "шаноблива форма"},
        Form{"kansai", "行かへん", "行く", "заперечення (кансайське)"}),
    [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.kind); });

TEST(InflectedSearch, FormsNoGrammarAllowsFindNothing) {
  // ます is no godan verb (食べまさない), く no stem of 来る, ない takes no dictionary form.
  for (const char* typed : {"食べまさない", "くます", "くさせる", "書きない", "高いない", "食べるた", "書かれった"}) {
    const json page = classes()->api_page(typed, 1);
    EXPECT_TRUE(page["data"].empty()) << typed << ": " << page["data"].dump().substr(0, 200);
  }
}

TEST(InflectedSearch, AFormOfAnotherClassIsNoMatch) {
  // 書きます is 書く, never the noun 書き; 高く is the adjective, never the noun 高.
  for (const auto& [typed, word] : {std::pair{"書きます", "書く"}, std::pair{"高くて", "高い"}}) {
    const json page = classes()->api_page(typed, 1);
    ASSERT_EQ(page["data"].size(), 1u) << typed;
    EXPECT_EQ(page["data"][0]["japanese"][0]["word"], word) << typed;
  }
}

}  // namespace

namespace {

// A verb form no rule explains finds the verb MeCab reads in it, with a line that names no chain.
TEST(InflectedSearch, AFormNoRuleExplainsIsRecognisedByWordAnalysis) {
  if (!std::filesystem::exists(LocalDictionary::MECAB_DIR)) GTEST_SKIP() << "no MeCab dictionary";
  const auto dictionary = LocalDictionary::from_bytes(encode_as(
      "書く [かく] /(v5k,vt) to write/(P)/\n"
      "行く [いく] /(v5k-s,vi) to go/(P)/\n"
      "食べる [たべる] /(v1,vt) to eat/(P)/\n",
      "EUC-JP"));
  for (const auto& [typed, word] : {std::pair{"書いちゃいけない", "書く"}, std::pair{"書いといてや", "書く"}}) {
    const json page = dictionary->api_page(typed, 1);
    ASSERT_FALSE(page["data"].empty()) << typed;
    EXPECT_EQ(page["data"][0]["japanese"][0]["word"], word) << typed;
    EXPECT_EQ(page["data"][0].value("_found_as", json()),
              json({{"keyword", typed}, {"form", "форму розпізнано аналізом слова"}}))
        << typed;
  }
  // A form the rules explain keeps its chain.
  EXPECT_EQ(dictionary->api_page("書いとる", 1)["data"][0]["_found_as"]["form"], "те-форма, скромна тривала дія (-те ору)");
}

}  // namespace

namespace {

// A typed form that is its own headword and a form of a common word: both on the page, the
// common word first unless EDICT marks the form's own entry common too.
TEST(InflectedSearch, AnOwnHeadwordGoesAfterTheCommonWordUnlessCommonItself) {
  if (!std::filesystem::exists(LocalDictionary::MECAB_DIR)) GTEST_SKIP() << "no MeCab dictionary";
  const auto dictionary = LocalDictionary::from_bytes(encode_as(
      "待つ [まつ] /(v5t,vt) to wait/(P)/\n"
      "待った [まった] /(n) false start of a bout/\n"
      "話す [はなす] /(v5s,vt) to speak/(P)/\n"
      "話せる [はなせる] /(v1,vi) to be able to speak/\n"
      "買う [かう] /(v5u,vt) to buy/(P)/\n"
      "買い [かい] /(n) buying/(P)/\n"
      "開く [ひらく] /(v5k,vi) to open/(P)/\n"
      "開ける [あける] /(v1,vt) to open/(P)/\n",
      "EUC-JP"));
  auto words = [&](const char* typed) {
    std::vector<std::string> out;
    const json page = dictionary->api_page(typed, 1);
    for (const auto& e : page["data"]) out.push_back(e["japanese"][0]["word"]);
    return out;
  };
  EXPECT_EQ(words("待った"), (std::vector<std::string>{"待つ", "待った"}));
  EXPECT_EQ(words("話せる"), (std::vector<std::string>{"話す", "話せる"}));
  EXPECT_EQ(words("買い"), (std::vector<std::string>{"買い", "買う"}));
  // 開けて is 開ける's te-form before 開く's potential.
  EXPECT_EQ(words("開けて").front(), "開ける");
}

}  // namespace
