/*
 * Undoes Japanese inflection: from a word as typed it proposes dictionary forms, each with the
 * word classes it would need and the endings taken off. The rules are built once as text endings,
 * each tied to the grammatical form it needs and the form it leaves. deinflect() searches breadth
 * first, feeding each result back through the whole table, so stacked endings come off one at a
 * time from the outside in. The results are guesses: nothing here checks that a word exists, so
 * its classes have to be compared with those code_classes() gives for an entry's code. describe()
 * turns the endings' names into a Ukrainian label; a name is thus a key shared by the rule table,
 * step_kind(), allowed_under() and describe(), and must be spelled the same in each.
 */
#include "local_dictionary/deinflection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace deinflection {

namespace {

// Bounds the search, since wrong guesses branch as freely as right ones. It is tested before a
// step is expanded, not at each push, so the queue can end somewhat longer than this.
constexpr std::size_t MAX_STEPS = 600;
// Counted in UTF-8 bytes: kana and the common kanji take three each, so this is about 40
// characters.
constexpr std::size_t MAX_WORD_BYTES = 120;

// What an ichidan-like verb's endings may belong to: 来る in kanji conjugates as one.
constexpr std::uint32_t V1_VK = V1 | V1_S | VK;
constexpr std::uint32_t ADJ = ADJ_I;
// The stems before -ない and before -ず/-ぬ/-ん are the same but for する and ある.
constexpr std::uint32_t NEGATIVE_STEMS = NEG_STEM | ZU_STEM;

// A godan verb's endings by row: dictionary form, the i-, a-, e- and o-rows, te-form and past,
// the conditional -eba said -ya (書きゃ), and the classes of the row.
struct GodanRow {
  std::string_view u, i, a, e, o, te, ta, ya;
  // The stems and most endings lead to these classes; the te-form and past lead to te_classes
  // instead. For the く row the two differ by V5K_S, so 行いて is never taken for a form of 行く.
  std::uint32_t classes;
  std::uint32_t te_classes;  // 行く's te-form and past are rows of their own
};
constexpr GodanRow GODAN_ROWS[] = {
    {"う", "い", "わ", "え", "お", "って", "った", "", V5U | V5U_S, V5U},
    {"く", "き", "か", "け", "こ", "いて", "いた", "きゃ", V5K | V5K_S, V5K},
    {"ぐ", "ぎ", "が", "げ", "ご", "いで", "いだ", "ぎゃ", V5G, V5G},
    {"す", "し", "さ", "せ", "そ", "して", "した", "しゃ", V5S, V5S},
    {"つ", "ち", "た", "て", "と", "って", "った", "ちゃ", V5T, V5T},
    {"ぬ", "に", "な", "ね", "の", "んで", "んだ", "にゃ", V5N, V5N},
    {"ぶ", "び", "ば", "べ", "ぼ", "んで", "んだ", "びゃ", V5B, V5B},
    {"む", "み", "ま", "め", "も", "んで", "んだ", "みゃ", V5M, V5M},
    {"る", "り", "ら", "れ", "ろ", "って", "った", "りゃ", V5R | V5R_I | V5ARU, V5R | V5R_I | V5ARU},
};

// Kana rows for the colloquial adjective endings (たかい → たけえ, すごい → すげえ, さむい → さみい).
struct KanaRow {
  std::string_view a, i, u, e, o;
};
// や and わ have え in the e column because that is how the fused ending is written: はええ → はやい, よええ →
// よわい. The い in the や row's i column serves かいい → かゆい in the same way.
constexpr KanaRow KANA_ROWS[] = {
    {"か", "き", "く", "け", "こ"}, {"が", "ぎ", "ぐ", "げ", "ご"}, {"さ", "し", "す", "せ", "そ"},
    {"ざ", "じ", "ず", "ぜ", "ぞ"}, {"た", "ち", "つ", "て", "と"}, {"だ", "ぢ", "づ", "で", "ど"},
    {"な", "に", "ぬ", "ね", "の"}, {"ば", "び", "ぶ", "べ", "ぼ"}, {"ま", "み", "む", "め", "も"},
    {"ら", "り", "る", "れ", "ろ"}, {"は", "ひ", "ふ", "へ", "ほ"}, {"ぱ", "ぴ", "ぷ", "ぺ", "ぽ"},
    {"や", "い", "ゆ", "え", "よ"},  {"わ", "い", "う", "え", "お"},
};

// Holds the text of a rule, since many endings are joined at run time from row pieces and have no
// literal to point to.
struct Owned {
  std::string inflected, base;
  // Named in the direction of the search, from the typed word towards the dictionary: `from` is
  // the set of forms the longer word may be in, `to` the form or classes the shorter one is then
  // in. One shared bit with `from` is enough for the rule to fit.
  std::uint32_t from, to;
  // An empty reason marks a step that only turns a stem into its verb or a する verb into its noun;
  // it is not reported. A prefix must stand at the start of the word and is cut off together with
  // the ending.
  std::string reason, prefix;
};

// The order of the rules matters. The search tries them in this order and keeps only the first way
// to reach a given word and form, so of two rules with the same result the earlier one gives the
// reason. Rules may chain through forms such as MASU_STEM, NEG_STEM or TE: an ending needs one
// rule onto its stem, not one for each verb class.
std::vector<Owned> make_rules() {
  std::vector<Owned> r;
  auto add = [&r](std::string_view inflected, std::string_view base, std::uint32_t from, std::uint32_t to,
                  std::string_view reason, std::string_view prefix = {}) {
    r.push_back({std::string(inflected), std::string(base), from, to, std::string(reason), std::string(prefix)});
  };
  auto cat = [](std::string_view a, std::string_view b) { return std::string(a) + std::string(b); };

  // Polite: the ending goes, the stem stays.
  add("ます", "", FINISHED, MASU_STEM, "polite");
  add("ました", "", PAST, MASU_STEM, "polite past");
  add("ません", "", FINISHED, MASU_STEM, "polite negative");
  add("ませんでした", "", PAST, MASU_STEM, "polite negative past");
  add("ましょう", "", FINISHED, MASU_STEM, "polite volitional");
  add("まして", "", TE, MASU_STEM, "polite te-form");
  add("ませ", "", FINISHED, MASU_STEM, "polite imperative");
  add("ますれば", "", FINISHED, MASU_STEM, "polite conditional");
  add("ますまい", "", FINISHED, MASU_STEM, "polite -mai");
  add("ませぬ", "", FINISHED, MASU_STEM, "polite negative");

  // -tara and -tari on the past.
  add("たら", "た", FINISHED, PAST, "conditional");
  add("だら", "だ", FINISHED, PAST, "conditional");
  add("たり", "た", FINISHED, PAST, "-tari");
  add("だり", "だ", FINISHED, PAST, "-tari");
  add("です", "", FINISHED, PAST | ADJ_I | ADJ_IX, "polite");

  // Negatives. ない conjugates as an adjective (食べなかった → 食べない).
  add("ない", "", ADJ, NEG_STEM, "negative");
  add("ないで", "ない", TE, ADJ, "te-form");
  add("ず", "", FINISHED, ZU_STEM, "negative");
  add("ずに", "", FINISHED, ZU_STEM, "negative");
  add("ぬ", "", FINISHED, ZU_STEM, "negative");
  add("ん", "", FINISHED, ZU_STEM, "negative");
  add("ねえ", "ない", FINISHED, ADJ, "colloquial");
  add("ねー", "ない", FINISHED, ADJ, "colloquial");
  // わかんない → わからない → わから → わかる. Both sides are ADJ, so the ordinary negative rule takes over after
  // it.
  add("んない", "らない", ADJ, ADJ, "colloquial");
  add("へん", "", FINISHED, NEG_STEM, "Kansai negative");
  add("ひん", "", FINISHED, NEG_STEM, "Kansai negative");
  add("いひん", "る", FINISHED, V1_VK, "Kansai negative");
  add("ざる", "", FINISHED, ZU_STEM, "negative");
  // -ねば on the same stem as -ず (書かねば, せねば, こねば); -ねばならない is obligation.
  add("ねば", "", FINISHED, ZU_STEM, "-neba");
  for (std::string_view must : {"ねばならない", "ねばならぬ", "ねばならん", "ねばなりません", "ねばいけない"})
    add(must, "", FINISHED, ZU_STEM, "obligation (-neba)");
  // A past on -ん: 書かんかった, 書かへんかった, 書きませんかった.
  add("んかった", "ん", PAST, FINISHED, "past");
  add("まい", "", FINISHED, VERBS, "-mai");
  add("べき", "", FINISHED, VERBS, "-beki");
  add("べし", "", FINISHED, VERBS, "-beki");
  add("すべき", "する", FINISHED, VS_I, "-beki");
  // Must: 食べなければならない → 食べない.
  for (std::string_view must : {"ければならない", "ければいけない", "くてはならない", "くてはいけない", "くちゃいけない",
                                "くちゃならない", "きゃならない", "きゃいけない"})
    add(must, "い", FINISHED, ADJ, "obligation");
  add("まい", "る", FINISHED, V1_VK, "-mai");
  add("な", "", FINISHED, VERBS, "prohibitive");

  // Forms on the polite stem.
  add("たい", "", ADJ, MASU_STEM, "-tai");
  add("たがる", "", V5R, MASU_STEM, "-tagaru");
  add("そう", "", FINISHED, MASU_STEM, "-sou");
  add("ながら", "", FINISHED, MASU_STEM, "-nagara");
  add("なさい", "", FINISHED, MASU_STEM, "imperative");
  add("なさる", "", V5ARU, MASU_STEM, "honorific");
  add("すぎる", "", V1, MASU_STEM, "-sugiru");
  add("過ぎる", "", V1, MASU_STEM, "-sugiru");
  add("やがる", "", V5R, MASU_STEM, "-yagaru");
  add("やすい", "", ADJ, MASU_STEM, "-yasui");
  add("にくい", "", ADJ, MASU_STEM, "-nikui");
  add("はる", "", V5R, NEG_STEM | MASU_STEM, "Kansai honorific");
  add("し", "", FINISHED, MASU_STEM, "classical past");
  // お〜になる, ご〜になる, お〜する, お〜ください.
  for (std::string_view honorific : {"お", "ご", "御"}) {
    // お待ちになる loses both ends at once and leaves 待ち as a MASU_STEM, which the つ row turns into 待つ.
    add("になる", "", V5R, MASU_STEM, "honorific", honorific);
    add("する", "", VS_I, MASU_STEM, "humble", honorific);
    add("ください", "", FINISHED, MASU_STEM, "request", honorific);
    // After a noun that takes する there is no verb stem to undo: ご利用になる leaves 利用, already a
    // dictionary word of class VS.
    add("になる", "", V5R, VS, "honorific", honorific);
  }
  add("になる", "", V5R, MASU_STEM, "honorific");

  // Endings on the te-form.
  {
    // The て or で is part of both the ending and the base. The auxiliary therefore comes off only
    // after a te-form, and what is left is still one: 読んでいる → 読んで → 読む. Its own class in `from`
    // lets it be inflected in turn, as in 読んでいた → 読んでいる.
    constexpr std::string_view te = "て", de = "で";
    add(cat(te, "いる"), te, V1, TE, "-te iru");
    add(cat(de, "いる"), de, V1, TE, "-te iru");
    add(cat(te, "る"), te, V1, TE, "-te iru");
    add(cat(de, "る"), de, V1, TE, "-te iru");
    add(cat(te, "おく"), te, V5K, TE, "-te oku");
    add(cat(de, "おく"), de, V5K, TE, "-te oku");
    add(cat(te, "しまう"), te, V5U, TE, "-te shimau");
    add(cat(de, "しまう"), de, V5U, TE, "-te shimau");
    add(cat(te, "ある"), te, V5R_I, TE, "-te aru");
    add(cat(de, "ある"), de, V5R_I, TE, "-te aru");
    add(cat(te, "くる"), te, VK, TE, "-te kuru");
    add(cat(de, "くる"), de, VK, TE, "-te kuru");
    add(cat(te, "いく"), te, V5K_S, TE, "-te iku");
    add(cat(de, "いく"), de, V5K_S, TE, "-te iku");
    add(cat(te, "みる"), te, V1, TE, "-te miru");
    add(cat(de, "みる"), de, V1, TE, "-te miru");
    add(cat(te, "ください"), te, FINISHED, TE, "request");
    add(cat(de, "ください"), de, FINISHED, TE, "request");
    add(cat(te, "くれる"), te, V1 | V1_S, TE, "-te kureru");
    add(cat(de, "くれる"), de, V1 | V1_S, TE, "-te kureru");
    add(cat(te, "もらう"), te, V5U, TE, "-te morau");
    add(cat(de, "もらう"), de, V5U, TE, "-te morau");
    add(cat(te, "あげる"), te, V1, TE, "-te ageru");
    add(cat(de, "あげる"), de, V1, TE, "-te ageru");
    add(cat(te, "ほしい"), te, ADJ, TE, "-te hoshii");
    add(cat(de, "ほしい"), de, ADJ, TE, "-te hoshii");
    // Humble or western progressive (おる), respectful progressive (いらっしゃる).
    add(cat(te, "おる"), te, V5R, TE, "-te oru");
    add(cat(de, "おる"), de, V5R, TE, "-te oru");
    add(cat(te, "いらっしゃる"), te, V5ARU, TE, "-te irassharu");
    add(cat(de, "いらっしゃる"), de, V5ARU, TE, "-te irassharu");
    add(cat(te, "らっしゃる"), te, V5ARU, TE, "-te irassharu");
    add(cat(de, "らっしゃる"), de, V5ARU, TE, "-te irassharu");
    add(cat(te, "いらした"), te, PAST, TE, "-te irassharu");
    add(cat(de, "いらした"), de, PAST, TE, "-te irassharu");
    add(cat(te, "も"), te, FINISHED, TE, "-temo");
    add(cat(de, "も"), de, FINISHED, TE, "-temo");
    add(cat(te, "は"), te, FINISHED, TE, "-tewa");
    add(cat(de, "は"), de, FINISHED, TE, "-tewa");
  }
  add("ちゃ", "て", FINISHED, TE, "-tewa");
  add("じゃ", "で", FINISHED, TE, "-tewa");
  add("たって", "た", FINISHED, PAST, "-tatte");
  add("だって", "だ", FINISHED, PAST, "-tatte");
  add("とく", "て", V5K, TE, "-te oku");
  add("どく", "で", V5K, TE, "-te oku");
  add("とる", "て", V5R, TE, "-te oru");
  add("どる", "で", V5R, TE, "-te oru");
  add("ちゃう", "て", V5U, TE, "-te shimau");
  add("じゃう", "で", V5U, TE, "-te shimau");
  add("ちまう", "て", V5U, TE, "-te shimau");
  add("じまう", "で", V5U, TE, "-te shimau");

  // A volitional asked (書こうか, 書こっか, 食べよっか).
  add("うか", "う", FINISHED, FINISHED, "question");
  add("っか", "う", FINISHED, FINISHED, "question");
  // -得る on the polite stem (起こり得る; in kana only うる, the dictionary form: える would read
  // every ichidan verb on -える as one).
  add("得る", "", V1, MASU_STEM, "-uru");
  add("うる", "", FINISHED, MASU_STEM, "-uru");

  // Imperatives that look like stems (ください, くれ) are imperatives first.
  add("い", "る", FINISHED, V5ARU, "imperative");
  add("れ", "れる", FINISHED, V1_S, "imperative");

  // Ichidan verbs, and 来る in kanji, which conjugates as one.
  add("", "る", MASU_STEM | NEGATIVE_STEMS, V1_VK, "");
  add("て", "る", TE, V1_VK, "te-form");
  add("た", "る", PAST, V1_VK, "past");
  // られる on a causative makes it passive (食べさせられる).
  add("せられる", "せる", V1, V1, "passive");
  add("られる", "る", V1, V1_VK, "potential or passive");
  add("れる", "る", V1, V1_VK, "potential");
  add("させる", "る", V1, V1_VK, "causative");
  add("さす", "る", V5S, V1_VK, "short causative");
  add("よう", "る", FINISHED, V1_VK, "volitional");
  // VK is left out here and in the next rule, because the imperative of 来る is 来い, which has its
  // own rule below.
  add("ろ", "る", FINISHED, V1 | V1_S, "imperative");
  add("よ", "る", FINISHED, V1 | V1_S, "imperative");
  add("れば", "る", FINISHED, V1_VK, "conditional");
  add("りゃ", "る", FINISHED, V1_VK, "conditional");
  add("来い", "来る", FINISHED, VK, "imperative");
  add("來い", "來る", FINISHED, VK, "imperative");

  // 来る in kana.
  add("き", "くる", MASU_STEM, VK, "");
  add("こ", "くる", NEGATIVE_STEMS, VK, "");
  add("きて", "くる", TE, VK, "te-form");
  add("きた", "くる", PAST, VK, "past");
  add("こられる", "くる", V1, VK, "potential or passive");
  add("これる", "くる", V1, VK, "potential");
  add("こさせる", "くる", V1, VK, "causative");
  add("こさす", "くる", V5S, VK, "short causative");
  add("こよう", "くる", FINISHED, VK, "volitional");
  add("こい", "くる", FINISHED, VK, "imperative");
  add("くれば", "くる", FINISHED, VK, "conditional");
  add("くりゃ", "くる", FINISHED, VK, "conditional");
  add("こまい", "くる", FINISHED, VK, "-mai");
  add("けえへん", "くる", FINISHED, VK, "Kansai negative");
  add("こおへん", "くる", FINISHED, VK, "Kansai negative");
  add("こうへん", "くる", FINISHED, VK, "Kansai negative");
  add("きいひん", "くる", FINISHED, VK, "Kansai negative");

  // する, and a noun that takes it: 勉強する → 勉強.
  add("し", "する", MASU_STEM | NEG_STEM, VS_I, "");
  add("せ", "する", ZU_STEM, VS_I, "");
  add("して", "する", TE, VS_I, "te-form");
  add("した", "する", PAST, VS_I, "past");
  add("される", "する", V1, VS_I, "passive");
  add("させる", "する", V1, VS_I, "causative");
  add("さす", "する", V5S, VS_I, "short causative");
  add("できる", "する", V1, VS_I, "potential");
  add("しよう", "する", FINISHED, VS_I, "volitional");
  add("しろ", "する", FINISHED, VS_I, "imperative");
  add("せよ", "する", FINISHED, VS_I, "imperative");
  add("すれば", "する", FINISHED, VS_I, "conditional");
  add("すりゃ", "する", FINISHED, VS_I, "conditional");
  add("すまい", "する", FINISHED, VS_I, "-mai");
  add("せえへん", "する", FINISHED, VS_I, "Kansai negative");
  add("せへん", "する", FINISHED, VS_I, "Kansai negative");
  add("しいひん", "する", FINISHED, VS_I, "Kansai negative");
  add("すべし", "する", FINISHED, VS_I, "-beki");
  add("せられる", "する", V1, VS_I, "passive");
  // 勉強しました → 勉強し → 勉強する → 勉強. The search keeps the verb and the noun as separate steps, so an
  // entry under either can be found. する alone is not cut, since nothing would be left.
  add("する", "", VS_I, VS, "");
  // する written 為る: the kanji stands for each of its stems (為ない, 為ます, 為れる).
  add("為", "為る", MASU_STEM | NEGATIVE_STEMS, VS_I, "");
  add("為て", "為る", TE, VS_I, "te-form");
  add("為た", "為る", PAST, VS_I, "past");
  add("為れる", "為る", V1, VS_I, "passive");
  add("為せる", "為る", V1, VS_I, "causative");
  add("為せられる", "為る", V1, VS_I, "passive");
  add("為よう", "為る", FINISHED, VS_I, "volitional");
  add("為ろ", "為る", FINISHED, VS_I, "imperative");
  add("為よ", "為る", FINISHED, VS_I, "imperative");
  add("為れば", "為る", FINISHED, VS_I, "conditional");
  add("為りゃ", "為る", FINISHED, VS_I, "conditional");
  add("為まい", "為る", FINISHED, VS_I, "-mai");
  add("為べき", "為る", FINISHED, VS_I, "-beki");
  // One-kanji する verbs (愛する) take godan endings on す too: 愛さない, 愛せる, 略そう. The
  // step names nothing but costs one, so that 貸さない is 貸す before 課する.
  add("す", "する", V5S, V5S, "one-kanji suru");

  // -ずる verbs (信ずる); their -じる doubles are ichidan.
  add("じ", "ずる", MASU_STEM | NEG_STEM, VZ, "");
  add("ぜ", "ずる", ZU_STEM, VZ, "");
  add("じて", "ずる", TE, VZ, "te-form");
  add("じた", "ずる", PAST, VZ, "past");
  add("じられる", "ずる", V1, VZ, "potential or passive");
  add("ぜられる", "ずる", V1, VZ, "passive");
  add("じさせる", "ずる", V1, VZ, "causative");
  add("じよう", "ずる", FINISHED, VZ, "volitional");
  add("じろ", "ずる", FINISHED, VZ, "imperative");
  add("ぜよ", "ずる", FINISHED, VZ, "imperative");
  add("ずれば", "ずる", FINISHED, VZ, "conditional");
  add("ずまい", "ずる", FINISHED, VZ, "-mai");
  add("ずべき", "ずる", FINISHED, VZ, "-beki");
  add("ずべし", "ずる", FINISHED, VZ, "-beki");

  // Godan verbs by row.
  add("って", "く", TE, V5K_S, "te-form");
  add("った", "く", PAST, V5K_S, "past");
  add("うて", "う", TE, V5U | V5U_S, "te-form");
  add("うた", "う", PAST, V5U | V5U_S, "past");
  add("い", "る", MASU_STEM, V5ARU, "");
  for (const GodanRow& row : GODAN_ROWS) {
    const std::uint32_t c = row.classes;
    add(row.i, row.u, MASU_STEM, c, "");
    // ある has no あらない, only あらず and あらぬ.
    add(row.a, row.u, NEG_STEM, c & ~V5R_I, "");
    add(row.a, row.u, ZU_STEM, c, "");
    // Several rows share these endings, so one te-form gives several guesses: 読んで leads to 読ぬ, 読ぶ
    // and 読む, each with only its own row's class.
    add(row.te, row.u, TE, row.te_classes, "te-form");
    add(row.ta, row.u, PAST, row.te_classes, "past");
    add(cat(row.e, "る"), row.u, V1, c, "potential");
    add(cat(row.a, "れる"), row.u, V1, c, "passive");
    add(cat(row.a, "せる"), row.u, V1, c, "causative");
    add(cat(row.a, "す"), row.u, V5S, c, "short causative");
    add(cat(row.o, "う"), row.u, FINISHED, c, "volitional");
    add(cat(row.e, "ば"), row.u, FINISHED, c, "conditional");
    // An empty ending would fit every finished word and add う to it, so the う row, which has no
    // such form here, must be skipped.
    if (!row.ya.empty()) add(row.ya, row.u, FINISHED, c, "conditional");
    add(row.e, row.u, FINISHED, c, "imperative");
    add(cat(row.e, "へん"), row.u, FINISHED, c, "Kansai negative");
    add(cat(row.u, "まい"), row.u, FINISHED, c, "-mai");
  }

  // I-adjectives.
  add("く", "い", FINISHED, ADJ, "adverbial");
  add("くて", "い", TE, ADJ, "te-form");
  add("かった", "い", PAST, ADJ, "past");
  add("くない", "い", ADJ, ADJ, "negative");
  add("くなる", "い", V5R, ADJ, "become");
  add("ければ", "い", FINISHED, ADJ, "conditional");
  add("けりゃ", "い", FINISHED, ADJ, "conditional");
  add("きゃ", "い", FINISHED, ADJ, "conditional");
  add("くちゃ", "い", FINISHED, ADJ, "-kucha");
  add("かろう", "い", FINISHED, ADJ, "presumptive");
  add("さ", "い", FINISHED, ADJ, "noun");
  add("げ", "い", FINISHED, ADJ, "-ge");
  add("そう", "い", FINISHED, ADJ, "-sou");
  add("さそう", "い", FINISHED, ADJ, "-sou");
  add("すぎる", "い", V1, ADJ, "-sugiru");
  add("過ぎる", "い", V1, ADJ, "-sugiru");
  add("さすぎる", "い", V1, ADJ, "-sugiru");
  // Taken whole, because the polite rules alone would go through あり and end at 高くある instead of 高い.
  add("くありません", "い", FINISHED, ADJ, "polite negative");
  add("くありませんでした", "い", PAST, ADJ, "polite negative past");
  add("き", "い", FINISHED, ADJ, "classical attributive");
  add("し", "い", FINISHED, ADJ, "classical");
  add("し", "しい", FINISHED, ADJ, "classical");
  // Said with a long vowel, written え, ぇ or ー (い, ぃ, ー for -ii): -ai and -oi as -ee
  // (たけえ, すげえ), -ui as -ii (さみい, わりぃ), -ii and -i drawn out (たのしー, さむー).
  for (const KanaRow& row : KANA_ROWS) {
    for (std::string_view e : {"え", "ぇ", "ー"}) {
      // The fused vowel does not tell which one it came from, so both are proposed: すげえ gives すがい
      // here and すごい from the next rule.
      add(cat(row.e, e), cat(row.a, "い"), FINISHED, ADJ, "colloquial");
      add(cat(row.e, e), cat(row.o, "い"), FINISHED, ADJ, "colloquial");
    }
    for (std::string_view i : {"い", "ぃ", "ー"}) add(cat(row.i, i), cat(row.u, "い"), FINISHED, ADJ, "colloquial");
    // い is missing from this list on purpose: しい → しい would change nothing and still call a plain
    // adjective colloquial.
    for (std::string_view i : {"ぃ", "ー"}) add(cat(row.i, i), cat(row.i, "い"), FINISHED, ADJ, "colloquial");
  }
  for (std::string_view e : {"ええ", "えぇ", "えー"}) add(e, "あい", FINISHED, ADJ, "colloquial");
  for (std::string_view e : {"っせえ", "っせぇ", "っせー"}) add(e, "るさい", FINISHED, ADJ, "colloquial");
  // After a kanji the changed vowel is hidden in the stem, so only the last kana is swapped: 高え →
  // 高い. The long mark below also covers さむー → さむい.
  add("え", "い", FINISHED, ADJ, "colloquial");
  add("ぇ", "い", FINISHED, ADJ, "colloquial");
  add("ー", "い", FINISHED, ADJ, "colloquial");
  // The adverbial form said -u (Kansai, and before ございます): 早う, 寒う, 嬉しゅう, 大きゅう.
  // The ending then takes て, ない and ございます.
  auto u_form = [&](std::string_view said, std::string_view base) {
    add(said, base, FINISHED | ADV_U, ADJ, "Kansai adverbial");
    add(cat(said, "て"), said, TE, ADV_U, "te-form");
    add(cat(said, "ない"), said, ADJ, ADV_U, "negative");
    add(cat(said, "ございます"), said, FINISHED, ADV_U, "polite");
    add(cat(said, "ございました"), said, PAST, ADV_U, "polite past");
  };
  u_form("う", "い");  // after a kanji stem: 高う, 寒う
  for (const KanaRow& row : KANA_ROWS) {
    u_form(cat(row.o, "う"), cat(row.a, "い"));
    u_form(cat(row.u, "う"), cat(row.u, "い"));
    u_form(cat(row.o, "う"), cat(row.o, "い"));
  }
  for (const auto& [i, yu] : {std::pair{"し", "しゅう"}, {"じ", "じゅう"}, {"き", "きゅう"}, {"ぎ", "ぎゅう"},
                              {"ち", "ちゅう"}, {"に", "にゅう"}, {"び", "びゅう"}, {"み", "みゅう"}, {"り", "りゅう"}})
    u_form(yu, cat(i, "い"));
  return r;
}

// Steps no chain takes twice (書かせさせる, 読んでいている): the voices, the polite forms and each
// auxiliary. Empty for the steps that may come again (食べなくて: те-форма after заперечення).
std::string_view step_kind(std::string_view reason) {
  if (reason.empty() || reason == "te-form" || reason == "negative" || reason == "colloquial" ||
      reason == "one-kanji suru")
    return {};
  if (reason == "causative" || reason == "short causative") return "causative";
  // Passive and potential share one kind, so a chain undoes only one of them, whatever the endings
  // look like.
  if (reason == "passive" || reason == "potential" || reason == "potential or passive") return "voice";
  if (reason.starts_with("polite")) return "polite";
  return reason;
}

// Whether grammar allows `inner` under `outer`: a potential or passive verb takes no causative
// (開けさせる is no causative of 開ける as 開く's potential), a potential no imperative or
// volitional.
bool allowed_under(std::string_view inner, std::string_view outer) {
  const bool voice = inner == "potential" || inner == "passive" || inner == "potential or passive";
  if (voice && (outer == "causative" || outer == "short causative")) return false;
  if (inner == "potential" && (outer == "imperative" || outer == "volitional" || outer.starts_with("polite imperative") ||
                               outer == "polite volitional"))
    return false;
  return true;
}

}  // namespace

// The special classes decide which rules an entry can meet. v5k-s gives V5K_S without V5K, so 行く
// matches the って rule and not the いて one; v1-s gives both its bits, since くれる takes the common
// ichidan endings as well as its own imperative. An unknown code gives 0, which shares no bit with
// any candidate.
std::uint32_t code_classes(std::string_view code) {
  static const std::pair<std::string_view, std::uint32_t> CODES[] = {
      {"v1", V1}, {"v1-s", V1 | V1_S}, {"v5u", V5U}, {"v5u-s", V5U_S}, {"v5k", V5K}, {"v5k-s", V5K_S},
      {"v5g", V5G}, {"v5s", V5S}, {"v5t", V5T}, {"v5n", V5N}, {"v5b", V5B}, {"v5m", V5M}, {"v5r", V5R},
      {"v5r-i", V5R_I}, {"v5aru", V5ARU}, {"v4r", V5R | V5ARU}, {"vk", VK}, {"vs-i", VS_I},
      {"vs-s", VS_I | V5S}, {"vs", VS}, {"vz", VZ}, {"adj-i", ADJ_I}, {"adj-ix", ADJ_IX}, {"prt", PARTICLE},
      {"suf", SUFFIX}, {"n-suf", SUFFIX}, {"pref", PREFIX},
  };
  for (const auto& [name, classes] : CODES)
    if (name == code) return classes;
  return 0;
}

const std::vector<Rule>& rules() {
  // Must be filled before `table`, which is made from it, and never changed afterwards: a view
  // into these strings then holds until the program ends, and the search may keep pointers to the
  // rules.
  static const std::vector<Owned> owned = make_rules();
  static const std::vector<Rule> table = [] {
    std::vector<Rule> t;
    for (const Owned& o : owned) t.push_back({o.inflected, o.base, o.from, o.to, o.reason, o.prefix});
    return t;
  }();
  return table;
}

std::vector<Candidate> deinflect(std::string_view word) {
  std::vector<Candidate> out;
  if (word.empty() || word.size() > MAX_WORD_BYTES) return out;
  struct Step {
    std::string word;
    std::uint32_t form;
    std::size_t parent;
    const Rule* rule;
  };
  // Serves as both the work list and the record of how each word was reached. Entry 0 is the typed
  // word, the only one without a rule, so every walk along `parent` must stop at 0 before reading
  // `rule`.
  std::vector<Step> queue{{std::string(word), TYPED, 0, nullptr}};
  std::unordered_set<std::string> seen;
  // The form is part of the key because one word can be reached in different forms that allow
  // different next steps. The zero byte keeps the end of the word apart from the digits of the
  // form.
  auto key = [](const std::string& w, std::uint32_t form) { return w + '\0' + std::to_string(form); };
  for (std::size_t next = 0; next < queue.size() && queue.size() < MAX_STEPS; ++next) {
    const Step step = queue[next];  // the queue grows below
    for (const Rule& rule : rules()) {
      if (!(step.form & rule.from) || !step.word.ends_with(rule.inflected) || !step.word.starts_with(rule.prefix))
        continue;
      // A prefix and an ending that overlap in a short word would make the unsigned subtraction
      // below wrap round.
      if (step.word.size() < rule.inflected.size() + rule.prefix.size()) continue;
      const std::size_t stem = step.word.size() - rule.inflected.size() - rule.prefix.size();
      // Something must stay between a prefix and the ending, and something must come out; one
      // kana is no stem under お or ご (おきする is no 来る).
      if (stem == 0 && (rule.base.empty() || !rule.prefix.empty())) continue;
      // 0xE3 is the first UTF-8 byte of hiragana and katakana, while the common kanji begin with
      // 0xE4 to 0xE9. A three-byte stem is one such character, so お見する passes and おきする does not.
      if (!rule.prefix.empty() && stem == 3 && static_cast<unsigned char>(step.word[rule.prefix.size()]) == 0xE3) continue;
      {
        const std::string_view kind = step_kind(rule.reason);
        bool refused = false;
        // Goes back through all the steps taken so far, not just the last, so a repeat is found
        // even with other endings in between.
        for (std::size_t at = next; at != 0 && !refused; at = queue[at].parent) {
          const std::string_view outer = queue[at].rule->reason;
          refused = (!kind.empty() && step_kind(outer) == kind) || !allowed_under(rule.reason, outer);
        }
        if (refused) continue;
      }
      std::string result = step.word.substr(rule.prefix.size(), stem);
      result += rule.base;
      std::uint32_t to = rule.to;
      // 来る takes the ichidan endings on its kanji only: く+る from くます is no 来る.
      if ((to & VK) && rule.base == "る" && !result.ends_with("来る") && !result.ends_with("來る")) to &= ~VK;
      // Comes after the refusals, so a chain that grammar forbids does not use up the word and
      // form for a permitted one found later. As the search is breadth first, the first arrival is
      // also one with the fewest steps.
      if (to == 0 || !seen.insert(key(result, to)).second) continue;
      queue.push_back({std::move(result), to, next, &rule});
    }
  }
  // Starts at 1: the typed word itself is not returned, and a caller that wants it must look it up
  // separately. Steps left unexpanded at the limit are still considered.
  for (std::size_t i = 1; i < queue.size(); ++i) {
    if (!(queue[i].form & DICTIONARY_CLASSES)) continue;
    Candidate c{queue[i].word, queue[i].form & DICTIONARY_CLASSES, {}};
    // Walking back from the result lists the reasons from the dictionary form outwards: 食べなかった →
    // 食べない → 食べ → 食べる gives "negative", then "past".
    for (std::size_t at = i; at != 0; at = queue[at].parent)
      if (!queue[at].rule->reason.empty()) c.reasons.push_back(queue[at].rule->reason);
    out.push_back(std::move(c));
  }
  return out;
}

std::string describe(const std::vector<std::string_view>& reasons) {
  // Fixed labels, never sent for translation.
  static const std::pair<std::string_view, std::string_view> LABELS[] = {
      {"polite", "ввічлива форма"},
      {"polite past", "ввічлива форма, минулий час"},
      {"polite negative", "ввічлива форма, заперечення"},
      {"polite negative past", "ввічлива форма, заперечення, минулий час"},
      {"polite volitional", "ввічлива форма, спонукальна форма"},
      {"polite te-form", "ввічлива форма, те-форма"},
      {"polite imperative", "ввічлива форма, наказовий спосіб"},
      {"polite conditional", "ввічлива форма, умовна форма"},
      {"te-form", "те-форма"},
      {"past", "минулий час"},
      {"conditional", "умовна форма"},
      {"-tari", "форма -тарі"},
      {"negative", "заперечення"},
      {"Kansai negative", "заперечення (кансайське)"},
      {"-mai", "заперечне припущення (-май)"},
      {"prohibitive", "заборона (-на)"},
      {"-tai", "бажання (-тай)"},
      {"-tagaru", "бажання (-таґару)"},
      {"-sou", "схоже (-соу)"},
      {"-nagara", "одночасна дія (-наґара)"},
      {"-sugiru", "надмірно (-суґіру)"},
      {"-yagaru", "зневажливо (-яґару)"},
      {"-yasui", "легко (-ясуй)"},
      {"-nikui", "важко (-нікуй)"},
      {"-kucha", "необхідність (-кутя)"},
      {"imperative", "наказовий спосіб"},
      {"request", "прохання"},
      {"honorific", "шаноблива форма"},
      {"Kansai honorific", "шаноблива форма (кансайська)"},
      {"humble", "скромна форма"},
      {"adverbial", "прислівникова форма"},
      {"become", "стати (-ку нару)"},
      {"presumptive", "припущення (-кароо)"},
      {"noun", "іменник (-са)"},
      {"colloquial", "розмовна форма"},
      {"classical", "класична форма"},
      {"classical attributive", "класична означальна форма"},
      {"classical past", "класичний минулий час"},
      {"-te iru", "тривала дія (-те іру)"},
      {"-te shimau", "завершена дія (-те шімау)"},
      {"-te oku", "наперед (-те оку)"},
      {"-te aru", "стан (-те ару)"},
      {"-te kuru", "-те куру"},
      {"-te iku", "-те іку"},
      {"-te miru", "спроба (-те міру)"},
      {"-te kureru", "для мене (-те куреру)"},
      {"-te morau", "послуга (-те морау)"},
      {"-te ageru", "для когось (-те аґеру)"},
      {"-te hoshii", "бажання (-те хошій)"},
      {"-temo", "навіть якщо (-темо)"},
      {"-tewa", "якщо (-тева)"},
      {"-tatte", "навіть якщо (-татте)"},
      {"-beki", "повинність (-бекі)"},
      {"obligation", "обов'язок"},
      {"-ge", "на вигляд (-ґе)"},
      {"potential or passive", "можливість або пасив"},
      {"potential", "можливість"},
      {"causative", "каузатив"},
      {"short causative", "каузатив (-су)"},
      {"passive", "пасив"},
      {"volitional", "спонукальна форма"},
      {"polite -mai", "ввічлива форма, заперечне припущення (-май)"},
      {"-neba", "заперечна умова (-неба)"},
      {"obligation (-neba)", "обов'язок (-неба)"},
      {"-te oru", "скромна тривала дія (-те ору)"},
      {"-te irassharu", "шаноблива тривала дія (-те ірашшару)"},
      {"question", "питання (-ка)"},
      {"-uru", "можливість (-уру)"},
      {"Kansai adverbial", "прислівникова форма на -у (кансайська)"},
  };
  std::string out;
  // A reason without a label is passed over silently, as happens with "one-kanji suru". A new
  // reason in make_rules() therefore needs its label in the table above, or the learner will not
  // see it. "negative" and "past" come out as "заперечення, минулий час".
  for (std::string_view reason : reasons)
    for (const auto& [name, label] : LABELS)
      if (reason == name) {
        if (!out.empty()) out += ", ";
        out += label;
      }
  return out;
}

}  // namespace deinflection
