/*
 * Builds inflected Japanese forms by joining strings. conjugate() uses the class code to split the
 * word into a stem and flags, then hands it to the adjective or the verb rules. Voices and
 * auxiliaries are made as new verbs with a stem of their own and go through the same endings
 * again, with their name at the head of the chain. All forms pass through one collector that keeps
 * the first chain given for a text, so the order of the calls decides which name a shared form
 * gets. Endings are cut by bytes, which relies on UTF-8 text with three bytes to a kana.
 */
#include "conjugator.h"

#include <fstream>
#include <optional>
#include <set>
#include <string_view>

namespace conjugator {

namespace {

// A godan verb's endings by the consonant of its row.
struct Row {
  // u is the dictionary ending and the key for row_of(). The stem takes a before ない, i before ます,
  // e before ば and o before う; te and ta are complete endings that replace u, as 書く gives 書いて and
  // 書いた.
  std::string_view u, i, a, e, o, te, ta;
};
// The る row has to stay last, at index 8, because row_of() falls back to it. The table is static,
// so a Verb may keep a pointer to one of its rows.
constexpr Row ROWS[] = {
    {"う", "い", "わ", "え", "お", "って", "った"}, {"く", "き", "か", "け", "こ", "いて", "いた"},
    {"ぐ", "ぎ", "が", "げ", "ご", "いで", "いだ"}, {"す", "し", "さ", "せ", "そ", "して", "した"},
    {"つ", "ち", "た", "て", "と", "って", "った"}, {"ぬ", "に", "な", "ね", "の", "んで", "んだ"},
    {"ぶ", "び", "ば", "べ", "ぼ", "んで", "んだ"}, {"む", "み", "ま", "め", "も", "んで", "んだ"},
    {"る", "り", "ら", "れ", "ろ", "って", "った"},
};
// An unknown ending gives the る row instead of an error, so a caller with unchecked input has to
// compare the row's u with its own, as conjugate() does.
const Row& row_of(std::string_view u) {
  for (const Row& r : ROWS)
    if (r.u == u) return r;
  return ROWS[8];
}

// The kana of the gojūon by vowel, for the adjective's spoken forms.
constexpr std::string_view KANA[][5] = {
    {"あ", "い", "う", "え", "お"}, {"か", "き", "く", "け", "こ"}, {"が", "ぎ", "ぐ", "げ", "ご"},
    {"さ", "し", "す", "せ", "そ"}, {"ざ", "じ", "ず", "ぜ", "ぞ"}, {"た", "ち", "つ", "て", "と"},
    {"だ", "ぢ", "づ", "で", "ど"}, {"な", "に", "ぬ", "ね", "の"}, {"は", "ひ", "ふ", "へ", "ほ"},
    {"ば", "び", "ぶ", "べ", "ぼ"}, {"ぱ", "ぴ", "ぷ", "ぺ", "ぽ"}, {"ま", "み", "む", "め", "も"},
    {"ら", "り", "る", "れ", "ろ"}, {"わ", "", "", "", ""},
};
// The -yuu syllable of an i-row kana (大きい → 大きゅう, 嬉しい → 嬉しゅう).
constexpr std::pair<std::string_view, std::string_view> YUU[] = {
    {"き", "きゅう"}, {"ぎ", "ぎゅう"}, {"し", "しゅう"}, {"じ", "じゅう"}, {"ち", "ちゅう"},
    {"に", "にゅう"}, {"ひ", "ひゅう"}, {"び", "びゅう"}, {"み", "みゅう"}, {"り", "りゅう"}};

// Steps back over UTF-8 continuation bytes to the first byte of the last character: for 高い it goes
// from 6 to 4 and returns the three bytes from 3 on. An empty text comes back empty. The result
// points into the argument, which has to outlive it.
std::string_view last_char(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  return i == 0 ? s : s.substr(i - 1);
}

enum class Type { Ichidan, Godan, Kuru, Suru, Zuru };

struct Verb {
  Type type;
  std::string stem;  // what stays: 食べ, 書, 勉強, 感; for 来る and する what comes before them
  // Set by godan() and null for the other types, so it may be read only after the type has been
  // checked.
  const Row* row = nullptr;
  bool kanji = false;  // 来る, 為る written in kanji
  // Exceptions within a class: iku and u_s replace the te-form endings, aru drops the ない forms,
  // honorific takes い in the polite stem and the imperative, kureru drops ろ in the imperative, and
  // noun allows できる. The voices refuse aru, honorific and kureru; chains() also stops before the
  // auxiliaries for aru and honorific.
  bool iku = false, u_s = false, aru = false, honorific = false, kureru = false, noun = false;
};

// The part that ない follows: 書く gives 書か, 食べる gives 食べ. In kanji the vowel change is hidden, so 来る
// gives 来 both here and in masu_stem(), where くる gives こ and き.
std::string negative_base(const Verb& v) {
  switch (v.type) {
    case Type::Ichidan: return v.stem;
    case Type::Godan: return v.stem + std::string(v.row->a);
    case Type::Kuru: return v.stem + (v.kanji ? "来" : "こ");
    case Type::Suru: return v.stem + (v.kanji ? "為" : "し");
    case Type::Zuru: return v.stem + "じ";
  }
  return {};
}
// Before -ず, -ぬ, -ん, -ねば.
std::string zu_base(const Verb& v) {
  // する and ずる change their vowel here: 勉強する gives 勉強せず, though its negative is 勉強しない, and 感ずる
  // gives 感ぜず. Other verbs use the same base as before ない.
  if (v.type == Type::Suru) return v.stem + (v.kanji ? "為" : "せ");
  if (v.type == Type::Zuru) return v.stem + "ぜ";
  return negative_base(v);
}
std::string masu_stem(const Verb& v) {
  switch (v.type) {
    case Type::Ichidan: return v.stem;
    // The honorific verbs take い where their row has り: いらっしゃる gives いらっしゃいます.
    case Type::Godan: return v.stem + std::string(v.honorific ? "い" : v.row->i);
    case Type::Kuru: return v.stem + (v.kanji ? "来" : "き");
    case Type::Suru: return v.stem + (v.kanji ? "為" : "し");
    case Type::Zuru: return v.stem + "じ";
  }
  return {};
}
std::string te_form(const Verb& v, bool past) {
  if (v.type == Type::Godan) {
    // The two exceptions have to be tested before the row is used: the く row would turn 行く into
    // 行いて, and the う row would turn 問う into 問って instead of 問うて.
    if (v.iku) return v.stem + (past ? "った" : "って");
    if (v.u_s) return v.stem + (past ? "うた" : "うて");
    return v.stem + std::string(past ? v.row->ta : v.row->te);
  }
  // Outside the godan class the ending is simply added to the polite stem: 食べて, 来て, 勉強して.
  return masu_stem(v) + (past ? "た" : "て");
}
std::string dictionary(const Verb& v) {
  switch (v.type) {
    case Type::Ichidan: return v.stem + "る";
    case Type::Godan: return v.stem + std::string(v.row->u);
    case Type::Kuru: return v.stem + (v.kanji ? "来る" : "くる");
    case Type::Suru: return v.stem + (v.kanji ? "為る" : "する");
    case Type::Zuru: return v.stem + "ずる";
  }
  return {};
}
std::string conditional(const Verb& v) {
  if (v.type == Type::Godan) return v.stem + std::string(v.row->e) + "ば";
  if (v.type == Type::Ichidan) return v.stem + "れば";
  if (v.type == Type::Suru && v.kanji) return v.stem + "為れば";
  if (v.type == Type::Kuru && v.kanji) return v.stem + "来れば";
  // Only くる, する and ずる in kana come this far. Three bytes are exactly the final る.
  const std::string d = dictionary(v);
  return d.substr(0, d.size() - 3) + "れば";  // くる → くれば, する → すれば, ずる → ずれば
}
std::string volitional(const Verb& v) {
  if (v.type == Type::Godan) return v.stem + std::string(v.row->o) + "う";
  if (v.type == Type::Kuru) return v.stem + (v.kanji ? "来よう" : "こよう");
  // Ichidan, する and ずる verbs share the base of ない: 食べよう, しよう, 感じよう.
  return negative_base(v) + "よう";
}
std::string imperative(const Verb& v) {
  switch (v.type) {
    // くれる keeps its bare stem, くれ, where 食べる gives 食べろ.
    case Type::Ichidan: return v.stem + (v.kureru ? "" : "ろ");
    case Type::Godan: return v.stem + std::string(v.honorific ? "い" : v.row->e);
    case Type::Kuru: return v.stem + (v.kanji ? "来い" : "こい");
    case Type::Suru: return v.stem + (v.kanji ? "為ろ" : "しろ");
    case Type::Zuru: return v.stem + "じろ";
  }
  return {};
}
// The te-form with its て or で said ち/じ or と/ど (ちゃう, とく, とる).
std::string contracted_te(const Verb& v, std::string_view te, std::string_view de) {
  // て and で are both three bytes, so one cut serves for either. With ちゃ and じゃ, 書いて gives 書いちゃ and
  // 読んで gives 読んじゃ; the voiced ending has to be chosen before the cut removes it.
  const std::string t = te_form(v, false);
  const bool voiced = t.ends_with("で");
  return t.substr(0, t.size() - 3) + std::string(voiced ? de : te);
}

// The verb starts with all its flags off, so a voice or an auxiliary does not inherit the
// exceptions of the verb it was made from.
Verb ichidan(std::string stem) { return {Type::Ichidan, std::move(stem)}; }
Verb godan(std::string stem, std::string_view u) {
  Verb v{Type::Godan, std::move(stem)};
  v.row = &row_of(u);
  return v;
}

// Voices: verbs of their own. None where the word has no such form.
std::optional<Verb> potential(const Verb& v) {
  if (v.aru || v.honorific || v.kureru) return std::nullopt;
  switch (v.type) {
    // The result is an ichidan stem, and る comes later from dictionary(): 書く gives 書け and then
    // 書ける.
    case Type::Godan: return ichidan(v.stem + std::string(v.row->e));
    case Type::Ichidan: return ichidan(v.stem + "られ");
    case Type::Kuru: return ichidan(v.stem + (v.kanji ? "来られ" : "こられ"));
    case Type::Suru:
      // Only a noun that takes する has a potential here: 勉強 gives 勉強できる, while the other する verbs
      // give none.
      if (v.noun) return ichidan(v.stem + "でき");
      return std::nullopt;
    case Type::Zuru: return std::nullopt;
  }
  return std::nullopt;
}
std::optional<Verb> passive(const Verb& v) {
  if (v.aru || v.honorific || v.kureru) return std::nullopt;
  switch (v.type) {
    case Type::Godan: return ichidan(v.stem + std::string(v.row->a) + "れ");
    // The same stem as the ichidan potential. chains() asks for the potential first, so 食べられる is
    // listed under that name and not a second time as passive.
    case Type::Ichidan: return ichidan(v.stem + "られ");
    case Type::Kuru: return ichidan(v.stem + (v.kanji ? "来られ" : "こられ"));
    case Type::Suru: return ichidan(v.stem + (v.kanji ? "為れ" : "され"));
    case Type::Zuru: return ichidan(v.stem + "じられ");
  }
  return std::nullopt;
}
std::optional<Verb> causative(const Verb& v) {
  if (v.aru || v.honorific || v.kureru) return std::nullopt;
  switch (v.type) {
    case Type::Godan: return ichidan(v.stem + std::string(v.row->a) + "せ");
    case Type::Ichidan: return ichidan(v.stem + "させ");
    case Type::Kuru: return ichidan(v.stem + (v.kanji ? "来させ" : "こさせ"));
    case Type::Suru: return ichidan(v.stem + (v.kanji ? "為せ" : "させ"));
    case Type::Zuru: return ichidan(v.stem + "じさせ");
  }
  return std::nullopt;
}
// Unlike causative(), this gives a godan verb on す: 書かす beside 書かせる, 食べさす beside 食べさせる. The two
// therefore differ in their past, 書かした and 書かせた.
std::optional<Verb> short_causative(const Verb& v) {
  if (v.aru || v.honorific || v.kureru || v.type == Type::Zuru || (v.type == Type::Suru && v.kanji))
    return std::nullopt;
  switch (v.type) {
    case Type::Godan: return godan(v.stem + std::string(v.row->a), "す");
    case Type::Ichidan: return godan(v.stem + "さ", "す");
    case Type::Kuru: return godan(v.stem + (v.kanji ? "来さ" : "こさ"), "す");
    // Only する verbs written in kana get here, since ずる and 為る have returned above.
    default: return godan(v.stem + "さ", "す");
  }
}

class Out {
 public:
  explicit Out(std::vector<Form>& forms) : _forms(forms) {}
  void add(std::string text, std::string chain) {
    // The set takes a copy of the text before it is moved into the list. A text seen before is
    // dropped together with its new chain, so the simpler derivations have to be added first.
    if (_seen.insert(text).second) _forms.push_back({std::move(text), std::move(chain)});
  }

 private:
  std::vector<Form>& _forms;
  std::set<std::string> _seen;
};

// An empty chain stands for the word itself, so its steps get no leading plus: "" and "past" give
// "past", while "passive" and "past" give "passive+past".
std::string join(const std::string& a, std::string_view b) { return a.empty() ? std::string(b) : a + "+" + std::string(b); }

struct Adjective {
  std::string stem;  // 高, おいし
};

// An empty `at` means the word itself, whose dictionary form is not listed. Without `all` only the
// basic negative, past and te forms follow, as is wanted for the たい of a verb.
void adjective_forms(const Adjective& a, const std::string& at, Out& out, bool all) {
  const std::string& s = a.stem;
  if (!at.empty()) out.add(s + "い", at);
  out.add(s + "くない", join(at, "negative"));
  out.add(s + "かった", join(at, "past"));
  out.add(s + "くなかった", join(at, "negative+past"));
  out.add(s + "くて", join(at, "te"));
  if (!all) return;
  out.add(s + "く", join(at, "adverbial"));
  out.add(s + "ければ", join(at, "conditional"));
  out.add(s + "かろう", join(at, "presumptive"));
  out.add(s + "くありません", join(at, "polite negative"));
  out.add(s + "そう", join(at, "sou"));
  out.add(s + "すぎる", join(at, "sugiru"));
  out.add(s + "すぎた", join(at, "sugiru+past"));
  out.add(s + "くなる", join(at, "become"));
  out.add(s + "くなった", join(at, "become+past"));
  out.add(s + "さ", join(at, "noun"));
  out.add(s + "いです", join(at, "polite"));
  out.add(s + "かったです", join(at, "past+polite"));
  out.add(s + "くなければならない", join(at, "negative+obligation"));
  out.add(s + "き", join(at, "classical attributive"));
  // Said -u (Kansai, and before ございます): the vowel before い decides.
  std::string u;
  const std::string_view last = last_char(s);
  std::string_view vowel_row[5] = {};
  // Stays -1 when the last character is not in the table. That is so for a kanji and also for the
  // よ of よい, which therefore gives よう by the same branch as 高う.
  int vowel = -1;
  for (const auto& row : KANA)
    for (int v = 0; v < 5; ++v)
      if (!row[v].empty() && row[v] == last) {
        vowel = v;
        std::copy(std::begin(row), std::end(row), vowel_row);
      }
  const std::string head = s.substr(0, s.size() - last.size());
  if (vowel < 0) {
    u = s + "う";  // a kanji before い: 高う
  } else if (vowel == 0) {
    // The a-vowel moves to the o of its row: ありがたい has the stem ありがた, た becomes と, and the result
    // is ありがとう. The わ row has no o in the table and takes お, so こわい gives こおう.
    u = head + std::string(vowel_row[4].empty() ? "お" : vowel_row[4]) + "う";
  } else if (vowel == 1) {
    for (const auto& [i, yuu] : YUU)
      if (i == last) u = head + std::string(yuu);
  } else if (vowel == 2 || vowel == 4) {
    u = s + "う";
  }
  // u is still empty after an e-row kana and after an i-row kana that YUU does not list, such as い
  // in かわいい; these four forms are then left out.
  if (!u.empty()) {
    out.add(u, join(at, "Kansai adverbial"));
    out.add(u + "て", join(at, "Kansai adverbial+te"));
    out.add(u + "ない", join(at, "Kansai adverbial+negative"));
    out.add(u + "ございます", join(at, "Kansai adverbial+polite"));
  }
  // Spoken with a long vowel: -ai and -oi as -ee, -ui as -ii, -ii drawn out.
  if (vowel >= 0 && !vowel_row[3].empty()) {
    // The e or i comes from the kana's own row: たかい gives たけえ and たけー, さむい gives さみい and さみぃ, かわいい
    // gives かわいー. A kanji stem shows no vowel and gets none of these, and neither does こわい, whose
    // row has no e.
    if (vowel == 0 || vowel == 4) out.add(head + std::string(vowel_row[3]) + "え", join(at, "colloquial"));
    if (vowel == 0 || vowel == 4) out.add(head + std::string(vowel_row[3]) + "ー", join(at, "colloquial"));
    if (vowel == 2) out.add(head + std::string(vowel_row[1]) + "い", join(at, "colloquial"));
    if (vowel == 2) out.add(head + std::string(vowel_row[1]) + "ぃ", join(at, "colloquial"));
    if (vowel == 1) out.add(s + "ー", join(at, "colloquial"));
  }
}

// The endings a verb takes, as a chain from `at`; `all` for the word itself, a short set for a
// verb made by a voice or an auxiliary.
void verb_forms(const Verb& v, const std::string& at, Out& out, bool all) {
  const std::string neg = negative_base(v), zu = zu_base(v), masu = masu_stem(v);
  // The word itself is not one of its own forms, but the dictionary form of a derived verb is:
  // under "passive" this adds 書かれる.
  if (!at.empty()) out.add(dictionary(v), at);
  // ある has no あらない, so the forms in ない are left out here and further down. The older negatives on
  // zu, such as あらず, are still given.
  if (!v.aru) {
    out.add(neg + "ない", join(at, "negative"));
    out.add(neg + "なかった", join(at, "negative+past"));
  }
  out.add(masu + "ます", join(at, "polite"));
  out.add(masu + "ました", join(at, "polite past"));
  out.add(te_form(v, true), join(at, "past"));
  out.add(te_form(v, false), join(at, "te"));
  // A derived verb stops here, which keeps the table from growing with every ending of every
  // auxiliary.
  if (!all) return;
  out.add(masu + "ません", join(at, "polite negative"));
  out.add(masu + "ませんでした", join(at, "polite negative past"));
  out.add(masu + "ましょう", join(at, "polite volitional"));
  out.add(masu + "ますまい", join(at, "polite mai"));
  out.add(conditional(v), join(at, "conditional"));
  out.add(te_form(v, true) + "ら", join(at, "tara"));
  out.add(te_form(v, true) + "り", join(at, "tari"));
  out.add(volitional(v), join(at, "volitional"));
  out.add(imperative(v), join(at, "imperative"));
  out.add(zu + "ず", join(at, "zu"));
  out.add(zu + "ずに", join(at, "zuni"));
  out.add(zu + "ぬ", join(at, "nu"));
  out.add(zu + "ん", join(at, "n"));
  out.add(zu + "ねば", join(at, "neba"));
  out.add(zu + "ねばならない", join(at, "neba obligation"));
  out.add(zu + "んかった", join(at, "n+past"));
  if (!v.aru) {
    out.add(neg + "なくて", join(at, "negative+te"));
    out.add(neg + "ないで", join(at, "negative te"));
    out.add(neg + "なければならない", join(at, "negative+obligation"));
  }
  out.add(masu + "たい", join(at, "tai"));
  out.add(masu + "たくない", join(at, "tai+negative"));
  out.add(masu + "たかった", join(at, "tai+past"));
  out.add(masu + "ながら", join(at, "nagara"));
  out.add(masu + "そう", join(at, "sou"));
  out.add(masu + "すぎる", join(at, "sugiru"));
  out.add(masu + "すぎた", join(at, "sugiru+past"));
  const std::string vol = volitional(v);
  // The last three bytes of the volitional are its う: 書こう gives 書こっか, 食べよう gives 食べよっか.
  out.add(vol.substr(0, vol.size() - 3) + "っか", join(at, "volitional asked"));
}

void chains(const Verb& v, Out& out) {
  // The word's own forms come first, so a form that a voice or an auxiliary also makes keeps its
  // shortest chain.
  verb_forms(v, "", out, true);
  // Voices, one step and causative-passive.
  struct Voice {
    const char* name;
    std::optional<Verb> verb;
  };
  const Voice voices[] = {
      {"potential", potential(v)},
      {"passive", passive(v)},
      {"causative", causative(v)},
      {"short causative", short_causative(v)},
  };
  for (const Voice& voice : voices) {
    if (!voice.verb) continue;
    verb_forms(*voice.verb, voice.name, out, false);
  }
  if (const auto c = causative(v)) {
    // The passive is built on the causative stem: 書かせ and られ give 書かせられる.
    const Verb cp = ichidan(c->stem + "られ");
    verb_forms(cp, "causative+passive", out, false);
  }
  // 書く gives 書かされる by this way. Verbs on す are left out, since 話す would give 話さされる. The type is
  // tested before the row is read because the row is null for the other classes.
  if (const auto sc = short_causative(v); sc && v.type == Type::Godan && std::string_view(v.row->u) != "す")
    verb_forms(ichidan(sc->stem + "され"), "short causative+passive", out, false);
  if (v.honorific || v.aru) return;
  // Auxiliaries on the te-form and the polite stem.
  const std::string te = te_form(v, false);
  verb_forms(ichidan(te + "い"), "te iru", out, false);
  // The te-form itself serves as an ichidan stem, which gives 食べてる, 食べてた and 食べてて without the い.
  verb_forms(ichidan(te), "te iru (short)", out, false);
  verb_forms(godan(te + "お", "く"), "te oku", out, false);
  // 食べて gives 食べとく and 読んで gives 読んどく. The short forms of おる below have the same stem and differ
  // by their row: とく has the past といた, とる has とった.
  verb_forms(godan(contracted_te(v, "と", "ど"), "く"), "te oku (short)", out, false);
  verb_forms(godan(te + "しま", "う"), "te shimau", out, false);
  verb_forms(godan(contracted_te(v, "ちゃ", "じゃ"), "う"), "te shimau (short)", out, false);
  verb_forms(godan(te + "お", "る"), "te oru", out, false);
  verb_forms(godan(contracted_te(v, "と", "ど"), "る"), "te oru (short)", out, false);
  Verb irassharu = godan(te + "いらっしゃ", "る");
  // Has to be set before the forms are made, or the polite form would be ていらっしゃります.
  irassharu.honorific = true;
  verb_forms(irassharu, "te irassharu", out, false);
  verb_forms(ichidan(te + "み"), "te miru", out, false);
  verb_forms(godan(masu_stem(v) + "たが", "る"), "tagaru", out, false);
  if (const auto p = passive(v)) verb_forms(ichidan(te_form(*p, false) + "い"), "passive+te iru", out, false);
  if (const auto c = causative(v)) verb_forms(godan(te_form(*c, false) + "しま", "う"), "causative+te shimau", out, false);
  // たい conjugates as an adjective. The verb's own list already holds 書きたい, 書きたくない and 書きたかった, so
  // this adds 書きたくなかった and 書きたくて.
  adjective_forms({masu_stem(v) + "た"}, "tai", out, false);
}

}  // namespace

std::vector<Form> conjugate(const std::string& word, const std::string& code) {
  std::vector<Form> forms;
  Out out(forms);
  // The word has to be longer than the ending, so a cut never leaves an empty stem. する, 為る, 来る and
  // くる have no stem before them and are compared as whole words instead.
  auto ends = [&word](std::string_view e) { return word.size() > e.size() && word.ends_with(e); };
  auto cut = [&word](std::string_view e) { return word.substr(0, word.size() - e.size()); };
  if (code == "adj-i") {
    if (!ends("い")) return forms;
    const std::string stem = cut("い");
    // いい's forms are よい's.
    adjective_forms({stem == "い" ? "よ" : stem}, "", out, true);
    return forms;
  }
  Verb v{Type::Ichidan, ""};
  if (code == "v1" || code == "v1-s") {
    if (!ends("る")) return forms;
    v = ichidan(cut("る"));
    v.kureru = code == "v1-s";
  } else if (code == "vk") {
    if (word != "来る" && word != "くる") return forms;
    v = {Type::Kuru, ""};
    v.kanji = word == "来る";
  } else if (code == "vs-i" || code == "vs-s") {
    if (!ends("する") && word != "為る" && word != "する") return forms;
    v = {Type::Suru, word == "為る" || word == "する" ? "" : cut("する")};
    v.kanji = word == "為る";
  } else if (code == "vs") {
    // Here the word is the noun alone, 勉強 and not 勉強する, so the whole of it is the stem and no
    // ending is checked.
    v = {Type::Suru, word};
    v.noun = true;
  } else if (code == "vz") {
    if (!ends("ずる")) return forms;
    v = {Type::Zuru, cut("ずる")};
  } else if (code.starts_with("v5")) {
    const std::string_view u = last_char(word);
    if (word.size() <= u.size()) return forms;
    v = godan(cut(u), u);
    // Rejects a word whose last character is no godan ending: for い, row_of() falls back to る, and
    // the two differ.
    if (std::string_view(v.row->u) != u) return forms;
    v.iku = code == "v5k-s";
    v.u_s = code == "v5u-s";
    v.aru = code == "v5r-i";
    v.honorific = code == "v5aru";
  } else {
    return forms;
  }
  chains(v, out);
  // A one-kanji する verb also conjugates as a godan verb on す (愛さない, 愛せる, 略そう).
  if (code == "vs-s") {
    // g is 愛す for 愛する and lends only the parts used below, not its full set of forms. These lines
    // come after chains(), so a form found there keeps its first name.
    const Verb g = godan(v.stem, "す");
    out.add(negative_base(g) + "ない", "godan-like negative");
    out.add(negative_base(g) + "ず", "godan-like zu");
    out.add(g.stem + "せる", "godan-like potential");
    out.add(g.stem + "せない", "godan-like potential+negative");
    out.add(volitional(g), "godan-like volitional");
    out.add(conditional(g), "godan-like conditional");
    out.add(v.stem + "せられる", "classical passive");
  }
  return forms;
}

std::vector<Word> load_words(const std::string& path) {
  std::vector<Word> out;
  // A file that cannot be opened gives an empty list, because the first getline already fails.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Without a tab a is npos, a + 1 wraps round to 0, and the second search finds nothing either.
    // A line with fewer than two tabs is skipped without a message.
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::size_t c = line.find('\t', b + 1);
    // In a line with v1, 食べる and たべる, a is 2 and b is 12, so the written form is the 9 bytes from
    // 3 on. Without a third tab the reading runs to the end of the line and the variant stays
    // empty.
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1, c == std::string::npos ? c : c - b - 1),
                   c == std::string::npos ? std::string() : line.substr(c + 1)});
  }
  return out;
}

}  // namespace conjugator
