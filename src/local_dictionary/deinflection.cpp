#include "local_dictionary/deinflection.h"

#include <algorithm>
#include <utility>

namespace deinflection {

namespace {

constexpr std::uint16_t V1 = ICHIDAN;
constexpr std::uint16_t V5 = GODAN;
constexpr std::uint16_t VK = KURU;
constexpr std::uint16_t VS = SURU;
constexpr std::uint16_t ADJ = ADJ_I;
// A verb that the previous rule made (食べさせる, 食べられる, 食べている) is an ichidan verb.
constexpr std::uint16_t TYPED = OTHER;
constexpr std::size_t MAX_CANDIDATES = 400;
constexpr std::size_t MAX_WORD_BYTES = 120;

// Godan endings by stem vowel: u-row, i-row (polite stem), a-row (negative stem), e-row
// (potential, conditional), o-row (volitional).
struct GodanRow {
  std::string_view u, i, a, e, o;
};
constexpr GodanRow GODAN_ROWS[] = {
    {"う", "い", "わ", "え", "お"}, {"く", "き", "か", "け", "こ"}, {"ぐ", "ぎ", "が", "げ", "ご"},
    {"す", "し", "さ", "せ", "そ"}, {"つ", "ち", "た", "て", "と"}, {"ぬ", "に", "な", "ね", "の"},
    {"ぶ", "び", "ば", "べ", "ぼ"}, {"む", "み", "ま", "め", "も"}, {"る", "り", "ら", "れ", "ろ"},
};

struct Owned {
  std::string inflected, base;
  std::uint16_t from, to;
  std::string name;
};

std::vector<Owned> make_rules() {
  std::vector<Owned> r;
  auto add = [&r](std::string inflected, std::string base, std::uint16_t from, std::uint16_t to,
                  std::string name) { r.push_back({std::move(inflected), std::move(base), from, to, std::move(name)}); };

  // Te-form and past. 行く before the regular って rows, so 行って finds 行く first.
  add("って", "く", TE, GODAN_IKU, "te-form");
  add("った", "く", PAST, GODAN_IKU, "past");
  add("て", "る", TE, V1 | VK, "te-form");
  add("た", "る", PAST, V1 | VK, "past");
  for (const char* u : {"う", "つ", "る"}) {
    add("って", u, TE, V5, "te-form");
    add("った", u, PAST, V5, "past");
  }
  add("いて", "く", TE, V5, "te-form");
  add("いた", "く", PAST, V5, "past");
  add("いで", "ぐ", TE, V5, "te-form");
  add("いだ", "ぐ", PAST, V5, "past");
  add("して", "す", TE, V5, "te-form");
  add("した", "す", PAST, V5, "past");
  for (const char* u : {"む", "ぶ", "ぬ"}) {
    add("んで", u, TE, V5, "te-form");
    add("んだ", u, PAST, V5, "past");
  }
  add("して", "する", TE, VS, "te-form");
  add("した", "する", PAST, VS, "past");
  add("きて", "くる", TE, VK, "te-form");
  add("きた", "くる", PAST, VK, "past");
  add("くて", "い", TE, ADJ, "adjective te-form");
  add("かった", "い", PAST, ADJ, "adjective past");
  add("たら", "た", TYPED, PAST, "conditional");
  add("だら", "だ", TYPED, PAST, "conditional");
  add("たり", "た", TYPED, PAST, "-tari");
  add("だり", "だ", TYPED, PAST, "-tari");

  // Polite: the ending goes, the polite stem stays.
  for (const auto& [ending, name] : {std::pair{"ます", "polite"}, {"ました", "polite past"},
                                     {"ません", "polite negative"}, {"ませんでした", "polite negative past"},
                                     {"ましょう", "polite volitional"}, {"まして", "polite te-form"}, {"ませ", "polite"}})
    add(ending, "", POLITE | TYPED, I_STEM, name);
  // Negative: ない conjugates as an adjective (食べなかった → 食べない).
  add("ない", "", ADJ, A_STEM, "negative");
  add("ず", "", TYPED, A_STEM, "negative");
  add("ずに", "", TYPED, A_STEM, "negative");
  add("ぬ", "", TYPED, A_STEM, "negative");
  add("なくて", "ない", TE, ADJ, "negative te-form");
  // Desire, appearance, and the forms on the polite stem.
  add("たい", "", ADJ, I_STEM, "-tai");
  add("たがる", "", V5, I_STEM, "-tagaru");
  add("そう", "", TYPED, I_STEM, "-sou");
  add("そう", "い", TYPED, ADJ, "-sou");
  add("ながら", "", TYPED, I_STEM, "-nagara");
  add("なさい", "", TYPED, I_STEM, "imperative");
  // Adjective.
  add("く", "い", TYPED, ADJ, "adverbial");
  add("くない", "い", ADJ, ADJ, "negative");
  add("ければ", "い", TYPED, ADJ, "conditional");
  add("さ", "い", TYPED, ADJ, "noun");
  // Ongoing and completed actions on the te-form.
  add("ている", "て", V1, TE, "-te iru");
  add("でいる", "で", V1, TE, "-te iru");
  add("てる", "て", V1, TE, "-te iru");
  add("でる", "で", V1, TE, "-te iru");
  add("てしまう", "て", V5, TE, "-te shimau");
  add("でしまう", "で", V5, TE, "-te shimau");
  add("ちゃう", "て", V5, TE, "-te shimau");
  add("じゃう", "で", V5, TE, "-te shimau");
  add("ておく", "て", V5, TE, "-te oku");
  add("でおく", "で", V5, TE, "-te oku");
  add("てある", "て", V5, TE, "-te aru");
  add("てくる", "て", VK, TE, "-te kuru");
  add("ていく", "て", V5, TE, "-te iku");

  // Potential, passive, causative of ichidan, kuru and suru verbs.
  add("られる", "る", V1, V1 | VK, "potential or passive");
  add("れる", "る", V1, V1, "potential");
  add("させる", "る", V1, V1 | VK, "causative");
  add("させる", "する", V1, VS, "causative");
  add("される", "する", V1, VS, "passive");
  add("できる", "する", V1, VS, "potential");
  add("こられる", "くる", V1, VK, "potential or passive");
  add("こさせる", "くる", V1, VK, "causative");
  // Volitional, imperative, conditional.
  add("よう", "る", TYPED, V1 | VK, "volitional");
  add("しよう", "する", TYPED, VS, "volitional");
  add("こよう", "くる", TYPED, VK, "volitional");
  add("ろ", "る", TYPED, V1, "imperative");
  add("よ", "る", TYPED, V1, "imperative");
  add("れば", "る", TYPED, V1 | VK, "conditional");
  add("すれば", "する", TYPED, VS, "conditional");
  add("くれば", "くる", TYPED, VK, "conditional");
  add("しろ", "する", TYPED, VS, "imperative");
  add("こい", "くる", TYPED, VK, "imperative");

  // Stems back to the dictionary form.
  add("", "る", I_STEM | A_STEM, V1 | VK, "stem");
  add("し", "する", I_STEM | A_STEM, VS, "stem");
  add("さ", "する", A_STEM, VS, "stem");
  add("き", "くる", I_STEM, VK, "stem");
  add("こ", "くる", A_STEM, VK, "stem");
  for (const GodanRow& row : GODAN_ROWS) {
    add(std::string(row.i), std::string(row.u), I_STEM, V5, "stem");
    add(std::string(row.a), std::string(row.u), A_STEM, V5, "stem");
    // Potential (書ける), passive (書かれる), causative (書かせる), volitional, conditional,
    // imperative.
    if (row.u != "る") add(std::string(row.e) + "る", std::string(row.u), V1, V5, "potential");
    add(std::string(row.a) + "れる", std::string(row.u), V1, V5, "passive");
    add(std::string(row.a) + "せる", std::string(row.u), V1, V5, "causative");
    add(std::string(row.o) + "う", std::string(row.u), TYPED, V5, "volitional");
    add(std::string(row.e) + "ば", std::string(row.u), TYPED, V5, "conditional");
    add(std::string(row.e), std::string(row.u), TYPED, V5, "imperative");
  }
  // A suru verb's noun: 勉強する → 勉強.
  add("する", "", V1 | VS | TYPED, SURU_NOUN, "suru noun");
  return r;
}

}  // namespace

const std::vector<Rule>& rules() {
  static const std::vector<Owned> owned = make_rules();
  static const std::vector<Rule> table = [] {
    std::vector<Rule> t;
    for (const Owned& o : owned) t.push_back({o.inflected, o.base, o.from, o.to, o.name});
    return t;
  }();
  return table;
}

std::vector<Candidate> deinflect(std::string_view word) {
  std::vector<Candidate> out;
  if (word.empty() || word.size() > MAX_WORD_BYTES) return out;
  struct Step {
    std::string word;
    std::uint16_t form;
    std::size_t parent;
    const Rule* rule;
  };
  std::vector<Step> queue{{std::string(word), ANY, 0, nullptr}};
  for (std::size_t next = 0; next < queue.size() && queue.size() < MAX_CANDIDATES; ++next) {
    const Step step = queue[next];  // the queue grows below
    for (const Rule& rule : rules()) {
      if (!(step.form & rule.from) || !step.word.ends_with(rule.inflected)) continue;
      const std::size_t stem = step.word.size() - rule.inflected.size();
      if (stem == 0 && rule.base.empty()) continue;
      std::string result = step.word.substr(0, stem);
      result += rule.base;
      if (result.empty()) continue;
      const bool seen = std::any_of(queue.begin(), queue.end(), [&](const Step& s) {
        return s.word == result && s.form == rule.to;
      });
      if (seen) continue;
      queue.push_back({std::move(result), rule.to, next, &rule});
    }
  }
  for (std::size_t i = 1; i < queue.size(); ++i) {
    if (!(queue[i].form & DICTIONARY_CLASSES)) continue;
    Candidate c{queue[i].word, static_cast<std::uint16_t>(queue[i].form & DICTIONARY_CLASSES), {}};
    for (std::size_t at = i; at != 0; at = queue[at].parent) c.rules.push_back(queue[at].rule->name);
    out.push_back(std::move(c));
  }
  return out;
}

std::string describe(const std::vector<std::string_view>& rules) {
  // Fixed labels, never sent for translation.
  static const std::pair<std::string_view, std::string_view> LABELS[] = {
      {"polite", "ввічлива форма"},
      {"polite past", "ввічлива форма, минулий час"},
      {"polite negative", "ввічлива форма, заперечення"},
      {"polite negative past", "ввічлива форма, заперечення, минулий час"},
      {"polite volitional", "ввічлива форма, спонукальна форма"},
      {"polite te-form", "ввічлива форма, те-форма"},
      {"te-form", "те-форма"},
      {"past", "минулий час"},
      {"adjective te-form", "те-форма"},
      {"adjective past", "минулий час"},
      {"conditional", "умовна форма"},
      {"-tari", "форма -тарі"},
      {"negative", "заперечення"},
      {"negative te-form", "заперечення, те-форма"},
      {"-tai", "бажання (-тай)"},
      {"-tagaru", "бажання (-тагару)"},
      {"-sou", "схоже (-соу)"},
      {"-nagara", "одночасна дія (-нагара)"},
      {"imperative", "наказовий спосіб"},
      {"adverbial", "прислівникова форма"},
      {"noun", "іменник (-са)"},
      {"-te iru", "тривала дія (-те іру)"},
      {"-te shimau", "завершена дія (-те шімау)"},
      {"-te oku", "наперед (-те оку)"},
      {"-te aru", "стан (-те ару)"},
      {"-te kuru", "-те куру"},
      {"-te iku", "-те іку"},
      {"potential or passive", "можливість або пасив"},
      {"potential", "можливість"},
      {"causative", "каузатив"},
      {"passive", "пасив"},
      {"volitional", "спонукальна форма"},
  };
  std::string out;
  for (std::string_view rule : rules)
    for (const auto& [name, label] : LABELS)
      if (rule == name) {
        if (!out.empty()) out += ", ";
        out += label;
      }
  return out;
}

}  // namespace deinflection
