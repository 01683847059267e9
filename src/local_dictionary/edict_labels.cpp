/*
 * Gives Ukrainian text for EDICT codes and for the notes that name a word's source language. One
 * table maps codes to labels and is searched by code directly, or by the service's own name
 * through a map built from all_codes(). A second table holds language names and serves the note
 * parser. That parser cuts source notes out of a gloss in place: it finds balanced parentheses,
 * splits their inside into language items, renders them in Ukrainian and closes the gap left
 * behind. In the lookups an empty view means "no label", and the parser relies on this to tell a
 * language code from ordinary text.
 */
#include "local_dictionary/edict_labels.h"

#include "local_dictionary/edict_codes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <unordered_map>

namespace edict {

namespace {

// A row of either table. The tables stay separate because the same code can mean different things
// in each: "chn" is children's speech among the labels and Chinook jargon among the languages, and
// "pol" is polite speech in one and Polish in the other.
struct Label {
  // Matched exactly, with case: "uK" and "uk" are different rows. Dialect codes include their
  // colon, so "ksb" without it finds nothing.
  std::string_view code;
  // Views a string literal, so the views handed out by the lookups stay valid for the whole run.
  std::string_view uk;
};

// Written from EDICT's own list of codes. Verb classes name their ending in Cyrillic letters
// as Ukrainian writes Japanese (く → ку, ぐ → ґу, つ → цу), and where two endings would read
// the same in Cyrillic the kana follows.
constexpr auto LABELS = std::to_array<Label>({
    // Parts of speech.
    {"adj-f", "іменник або дієслово в ролі означення"},
    {"adj-i", "і-прикметник (кейойші)"},
    {"adj-ix", "і-прикметник (кейойші), клас よい/いい"},
    {"adj-kari", "прикметник на «карі» (архаїчний)"},
    {"adj-ku", "прикметник на «ку» (архаїчний)"},
    {"adj-na", "на-прикметник (кейойдоші)"},
    {"adj-nari", "архаїчна або книжна форма на-прикметника"},
    {"adj-no", "но-прикметник"},
    {"adj-pn", "означення перед іменником (рентайсі)"},
    {"adj-shiku", "прикметник на «сіку» (архаїчний)"},
    {"adj-t", "прикметник на «тару»"},
    {"adv", "прислівник"},
    {"adv-to", "прислівник із часткою と"},
    {"aux", "допоміжне слово"},
    {"aux-adj", "допоміжний прикметник"},
    {"aux-v", "допоміжне дієслово"},
    {"conj", "сполучник"},
    {"cop", "зв’язка"},
    {"ctr", "лічильник"},
    {"exp", "вислів"},
    {"int", "вигук"},
    {"n", "іменник"},
    {"n-adv", "прислівниковий іменник (фукусітекімейсі)"},
    {"n-pr", "власна назва"},
    {"n-pref", "іменник-префікс"},
    {"n-suf", "іменник-суфікс"},
    {"n-t", "іменник часу (дзісоумейсі)"},
    {"num", "числівник"},
    {"pn", "займенник"},
    {"pref", "префікс"},
    {"prt", "частка"},
    {"suf", "суфікс"},
    {"unc", "без класу"},
    {"v-unspec", "дієслово, клас не вказано"},
    {"v1", "дієслово ічідан"},
    {"v1-s", "дієслово ічідан, особливий клас くれる"},
    {"v2a-s", "дієслово нідан на «у» (архаїчне)"},
    {"v2b-k", "дієслово нідан верхнього ряду на «бу» (архаїчне)"},
    {"v2b-s", "дієслово нідан нижнього ряду на «бу» (архаїчне)"},
    {"v2d-k", "дієслово нідан верхнього ряду на «дзу» (づ, архаїчне)"},
    {"v2d-s", "дієслово нідан нижнього ряду на «дзу» (づ, архаїчне)"},
    {"v2g-k", "дієслово нідан верхнього ряду на «ґу» (архаїчне)"},
    {"v2g-s", "дієслово нідан нижнього ряду на «ґу» (архаїчне)"},
    {"v2h-k", "дієслово нідан верхнього ряду на «ху/фу» (архаїчне)"},
    {"v2h-s", "дієслово нідан нижнього ряду на «ху/фу» (архаїчне)"},
    {"v2k-k", "дієслово нідан верхнього ряду на «ку» (архаїчне)"},
    {"v2k-s", "дієслово нідан нижнього ряду на «ку» (архаїчне)"},
    {"v2m-k", "дієслово нідан верхнього ряду на «му» (архаїчне)"},
    {"v2m-s", "дієслово нідан нижнього ряду на «му» (архаїчне)"},
    {"v2n-s", "дієслово нідан нижнього ряду на «ну» (архаїчне)"},
    {"v2r-k", "дієслово нідан верхнього ряду на «ру» (архаїчне)"},
    {"v2r-s", "дієслово нідан нижнього ряду на «ру» (архаїчне)"},
    {"v2s-s", "дієслово нідан нижнього ряду на «су» (архаїчне)"},
    {"v2t-k", "дієслово нідан верхнього ряду на «цу» (архаїчне)"},
    {"v2t-s", "дієслово нідан нижнього ряду на «цу» (архаїчне)"},
    {"v2w-s", "дієслово нідан нижнього ряду на «у» з формами на «ве» (архаїчне)"},
    {"v2y-k", "дієслово нідан верхнього ряду на «ю» (архаїчне)"},
    {"v2y-s", "дієслово нідан нижнього ряду на «ю» (архаїчне)"},
    {"v2z-s", "дієслово нідан нижнього ряду на «дзу» (ず, архаїчне)"},
    {"v4b", "дієслово йодан на «бу» (архаїчне)"},
    {"v4g", "дієслово йодан на «ґу» (архаїчне)"},
    {"v4h", "дієслово йодан на «ху/фу» (архаїчне)"},
    {"v4k", "дієслово йодан на «ку» (архаїчне)"},
    {"v4m", "дієслово йодан на «му» (архаїчне)"},
    {"v4n", "дієслово йодан на «ну» (архаїчне)"},
    {"v4r", "дієслово йодан на «ру» (архаїчне)"},
    {"v4s", "дієслово йодан на «су» (архаїчне)"},
    {"v4t", "дієслово йодан на «цу» (архаїчне)"},
    {"v5aru", "дієслово ґодан, особливий клас на «-ару»"},
    {"v5b", "дієслово ґодан на «бу»"},
    {"v5g", "дієслово ґодан на «ґу»"},
    {"v5k", "дієслово ґодан на «ку»"},
    {"v5k-s", "дієслово ґодан на «ку», особливий клас 行く"},
    {"v5m", "дієслово ґодан на «му»"},
    {"v5n", "дієслово ґодан на «ну»"},
    {"v5r", "дієслово ґодан на «ру»"},
    {"v5r-i", "дієслово ґодан на «ру», неправильне"},
    {"v5s", "дієслово ґодан на «су»"},
    {"v5t", "дієслово ґодан на «цу»"},
    {"v5u", "дієслово ґодан на «у»"},
    {"v5u-s", "дієслово ґодан на «у», особливий клас"},
    {"v5uru", "дієслово ґодан, старий клас на «уру» (давня форма «еру»)"},
    {"vi", "неперехідне дієслово"},
    {"vk", "дієслово 来る (особливий клас)"},
    {"vn", "неправильне дієслово на «ну»"},
    {"vr", "неправильне дієслово на «ру» (звичайна форма на «рі»)"},
    {"vs", "дієслово з する"},
    {"vs-c", "дієслово на «су», попередник сучасного する"},
    {"vs-i", "дієслово з する (у складі)"},
    {"vs-s", "дієслово する (особливий клас)"},
    {"vt", "перехідне дієслово"},
    {"vz", "дієслово ічідан на «дзуру» (інша форма дієслів на «дзіру»)"},
    // Usage.
    {"X", "грубе або непристойне"},
    {"abbr", "абревіатура"},
    {"arch", "архаїзм"},
    {"chn", "дитяче мовлення"},
    {"col", "розмовне"},
    {"dated", "старе слово"},
    {"derog", "зневажливе"},
    {"fam", "фамільярне"},
    {"fem", "жіноче мовлення"},
    {"hist", "історичний термін"},
    {"hon", "шанобливе мовлення (сонкейґо)"},
    {"hum", "скромна мова (кенйоґо)"},
    {"id", "ідіома"},
    {"joc", "жартівливе"},
    {"litf", "книжне або офіційне"},
    {"m-sl", "сленг манґи"},
    {"male", "чоловіче мовлення"},
    {"net-sl", "інтернет-сленг"},
    {"obs", "застаріле"},
    {"obsc", "маловідоме"},
    {"on-mim", "звуконаслідувальне слово"},
    {"poet", "поетичне"},
    {"pol", "ввічливе мовлення (тейнейґо)"},
    {"proverb", "прислів’я"},
    {"quote", "цитата"},
    {"rare", "рідковживане"},
    {"sens", "делікатне"},
    {"sl", "сленг"},
    {"uK", "зазвичай пишеться лише кандзі"},
    {"uk", "зазвичай пишеться лише кана"},
    {"vulg", "вульгарне"},
    {"yoji", "йодзідзюкуґо (вислів із чотирьох кандзі)"},
    // Fields.
    {"Buddh", "буддизм"},
    {"Christn", "християнство"},
    {"MA", "бойові мистецтва"},
    {"Shinto", "синтоїзм"},
    {"agric", "сільське господарство"},
    {"anat", "анатомія"},
    {"archit", "архітектура"},
    {"art", "мистецтво, естетика"},
    {"astron", "астрономія"},
    {"audvid", "аудіовізуальна техніка"},
    {"aviat", "авіація"},
    {"baseb", "бейсбол"},
    {"biochem", "біохімія"},
    {"biol", "біологія"},
    {"bot", "ботаніка"},
    {"bus", "бізнес"},
    {"chem", "хімія"},
    {"comp", "обчислювальна техніка"},
    {"cryst", "кристалографія"},
    {"ecol", "екологія"},
    {"econ", "економіка"},
    {"elec", "електротехніка"},
    {"electr", "електроніка"},
    {"embryo", "ембріологія"},
    {"engr", "інженерія"},
    {"ent", "ентомологія"},
    {"finc", "фінанси"},
    {"fish", "рибальство"},
    {"food", "їжа, кулінарія"},
    {"gardn", "садівництво"},
    {"genet", "генетика"},
    {"geogr", "географія"},
    {"geol", "геологія"},
    {"geom", "геометрія"},
    {"go", "ґо (гра)"},
    {"golf", "гольф"},
    {"gramm", "граматика"},
    {"grmyth", "грецька міфологія"},
    {"hanaf", "ханафуда"},
    {"horse", "кінні перегони"},
    {"law", "право"},
    {"ling", "мовознавство"},
    {"logic", "логіка"},
    {"mahj", "маджонґ"},
    {"math", "математика"},
    {"mech", "машинобудування"},
    {"med", "медицина"},
    {"met", "метеорологія"},
    {"mil", "військова справа"},
    {"music", "музика"},
    {"ornith", "орнітологія"},
    {"paleo", "палеонтологія"},
    {"pathol", "патологія"},
    {"pharm", "фармація"},
    {"phil", "філософія"},
    {"photo", "фотографія"},
    {"physics", "фізика"},
    {"physiol", "фізіологія"},
    {"print", "друкарство"},
    {"psy", "психіатрія"},
    {"psych", "психологія"},
    {"rail", "залізниця"},
    {"shogi", "сьоґі"},
    {"sports", "спорт"},
    {"stat", "статистика"},
    {"sumo", "сумо"},
    {"telec", "телекомунікації"},
    {"tradem", "торговельна марка"},
    {"vidg", "відеоігри"},
    {"zool", "зоологія"},
    // Dialects.
    {"hob:", "діалект Хоккайдо"},
    {"ksb:", "діалект Кансаю"},
    {"ktb:", "діалект Канто"},
    {"kyb:", "діалект Кіото"},
    {"kyu:", "діалект Кюсю"},
    {"nab:", "діалект Наґано"},
    {"osb:", "діалект Осаки"},
    {"rkb:", "діалект Рюкю"},
    {"thb:", "діалект Тохоку"},
    {"tsb:", "діалект Тоси"},
    {"tsug:", "діалект Цуґару"},
});

// The ISO 639-2 codes EDICT's source notes use, as the genitive after «з».
constexpr auto LANGUAGES = std::to_array<Label>({
    {"afr", "африкаанс"},        {"ain", "айнської"},         {"alg", "алгонкінських мов"},
    {"amh", "амхарської"},       {"ara", "арабської"},        {"arn", "мапудунгун"},
    {"bnt", "мов банту"},        {"bre", "бретонської"},      {"bul", "болгарської"},
    {"bur", "бірманської"},      {"chi", "китайської"},       {"chn", "чинукського жаргону"},
    {"cze", "чеської"},          {"dan", "данської"},         {"dut", "нідерландської"},
    {"eng", "англійської"},      {"epo", "есперанто"},        {"est", "естонської"},
    {"fil", "філіппінської"},    {"fin", "фінської"},         {"fre", "французької"},
    {"geo", "грузинської"},      {"ger", "німецької"},        {"glg", "галісійської"},
    {"grc", "давньогрецької"},   {"gre", "грецької"},         {"haw", "гавайської"},
    {"heb", "івриту"},           {"hin", "гінді"},            {"hun", "угорської"},
    {"ice", "ісландської"},      {"ind", "індонезійської"},   {"ita", "італійської"},
    {"khm", "кхмерської"},       {"kor", "корейської"},       {"kur", "курдської"},
    {"lat", "латини"},           {"mal", "малаялам"},         {"mao", "маорі"},
    {"may", "малайської"},       {"mnc", "маньчжурської"},    {"mon", "монгольської"},
    {"nor", "норвезької"},       {"per", "перської"},         {"pol", "польської"},
    {"por", "португальської"},   {"rum", "румунської"},       {"rus", "російської"},
    {"san", "санскриту"},        {"scr", "сербохорватської"}, {"slo", "словацької"},       {"slv", "словенської"},
    {"mol", "молдовської"},
    {"som", "сомалі"},           {"spa", "іспанської"},       {"swa", "суахілі"},
    {"swe", "шведської"},        {"tah", "таїтянської"},      {"tam", "тамільської"},
    {"tha", "тайської"},         {"tib", "тибетської"},       {"tur", "турецької"},
    {"ukr", "української"},      {"urd", "урду"},             {"vie", "в’єтнамської"},
    {"yid", "їдишу"},
});

// Scans row by row because the language table is not in code order ("mol" comes after "slv"); a
// binary search there would miss rows.
std::string_view look_up(std::span<const Label> table, std::string_view code) {
  for (const Label& row : table)
    if (row.code == code) return row.uk;
  // No row has an empty text, so an empty result can stand for an unknown code.
  return {};
}

// Narrows the view without copying, so the result lives no longer than the text passed in. Only
// the ASCII space counts; tabs and the full-width Japanese space stay. A text of nothing but
// spaces becomes empty.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "code:" or "code: text" with a code of a source note: the code and the text.
bool note_item(std::string_view item, std::string_view& code, std::string_view& text) {
  // The first colon ends the code, so later colons belong to the text: "eng: a: b" gives "eng" and
  // "a: b".
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return false;
  // The outputs are written before all checks are done, so after a false return they may hold
  // leftovers and must not be used.
  code = item.substr(0, colon);
  // "wasei" marks a word coined in Japan rather than a language. It has no row in the language
  // table and needs its own exception here and its own wording in note_uk.
  if (code != "wasei" && language_uk(code).empty()) return false;
  // When the colon is the last character, substr starts exactly at the end, which is allowed and
  // gives an empty text.
  text = trim_spaces(item.substr(colon + 1));
  // "lat:" and "lat: x" pass, "lat:x" does not. The size test has to come first, since it keeps
  // the index after the colon within the item.
  return colon + 1 == item.size() || item[colon + 1] == ' ';
}

// The Ukrainian of a note's inside, or nothing when it is no source note.
std::optional<std::string> note_uk(std::string_view inside) {
  // The codes are views into the note, while the texts are owned strings because later pieces may
  // be appended to them.
  std::vector<std::pair<std::string_view, std::string>> items;  // code, text
  // Splits at each ", " and lets note_item decide what a piece is. "ger: Thema, eng: theme" gives
  // two items. In "eng: rock, paper" the piece "paper" has no code, so it goes back onto the first
  // text, giving "rock, paper". If the very first piece has no code, the whole parenthesis is
  // ordinary text and is refused.
  std::size_t pos = 0;
  while (pos <= inside.size()) {
    std::size_t end = inside.find(", ", pos);
    // The last piece runs to the end of the note; pos then becomes size + 2, which ends the loop.
    if (end == std::string_view::npos) end = inside.size();
    const std::string_view piece = inside.substr(pos, end - pos);
    std::string_view code, text;
    if (note_item(piece, code, text))
      items.emplace_back(code, std::string(text));
    else if (!items.empty())
      items.back().second += ", " + std::string(piece);  // a comma inside the text
    else
      return std::nullopt;
    // Steps over the two characters of the separator.
    pos = end + 2;
  }
  if (items.empty()) return std::nullopt;
  // Items are joined with "; " because a text may hold commas of its own. "ger: Thema, eng: theme"
  // becomes "з німецької: Thema; з англійської: theme", and a bare "lat:" becomes "з латини".
  std::string out;
  for (const auto& [code, text] : items) {
    if (!out.empty()) out += "; ";
    // The language name can't be empty here: note_item let the code through only because
    // language_uk knew it.
    out += code == "wasei" ? "японське утворення з англійської" : "з " + std::string(language_uk(code));
    if (!text.empty()) out += ": " + text;
  }
  return out;
}

}  // namespace

// Finds the label by binary search; an unknown code gives an empty view.
std::string_view uk_label_of_code(std::string_view code) {
  // Sorted once, on the first call, in a copy, so LABELS can stay grouped by subject and new rows
  // can go anywhere in it. Initialisation of a local static is thread-safe.
  static const auto sorted = [] {
    auto rows = LABELS;
    std::sort(rows.begin(), rows.end(), [](const Label& a, const Label& b) { return a.code < b.code; });
    return rows;
  }();
  // Must order by code exactly as the sort does, or the search would miss rows. lower_bound
  // returns the first code not less than the one asked for, hence the equality check afterwards.
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), code,
                                   [](const Label& row, std::string_view c) { return row.code < c; });
  return it != sorted.end() && it->code == code ? it->uk : std::string_view();
}

// Goes from the service's name for a code to the Ukrainian label. A name the map lacks and a name
// whose code has no label both give an empty view.
std::string_view uk_label(std::string_view name) {
  // Never destroyed: a search worker left running at exit may still read it.
  static const auto& by_name = *[] {
    // Keys and values are views, so the names behind all_codes() must outlive the map, which lasts
    // until the process ends.
    auto* map_ptr = new std::unordered_map<std::string_view, std::string_view>();
    auto& map = *map_ptr;
    // Form codes have no name and are skipped. When several codes share a name, emplace keeps the
    // first one met, so the order of all_codes() decides which label that name gets.
    for (const CodeEntry& entry : all_codes())
      if (!entry.meaning.name.empty()) map.emplace(entry.meaning.name, uk_label_of_code(entry.code));
    return map_ptr;
  }();
  const auto it = by_name.find(name);
  return it == by_name.end() ? std::string_view() : it->second;
}

// Empty for an unknown code, "wasei" included; note_item uses that as its test for a language.
std::string_view language_uk(std::string_view code) { return look_up(LANGUAGES, code); }

// Removes the source notes from the gloss itself and returns them in reading order, each with its
// original text and its Ukrainian. Other parentheses stay where they are. "theme (ger: Thema)
// (music)" leaves "theme (music)" and returns one note.
std::vector<SourceNote> take_source_notes(std::string& gloss) {
  std::vector<SourceNote> notes;
  std::size_t open = gloss.find('(');
  while (open != std::string::npos) {
    // The matching parenthesis: a note may hold its own, "(eng: Eversoft(TM))".
    std::size_t close = open + 1;
    // Starts at depth 1 for the parenthesis already open, and stops where the depth returns to 0.
    // Without a match, close ends at the size of the gloss.
    for (int depth = 1; close < gloss.size(); ++close) {
      depth += gloss[close] == '(' ? 1 : gloss[close] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    // An unclosed parenthesis ends the whole search: it and everything after it stay in the gloss
    // as they are.
    if (close >= gloss.size()) break;
    // A view into the gloss, valid until the replace below, so the note has to be copied out
    // before the text is edited.
    const std::string_view inside = std::string_view(gloss).substr(open + 1, close - open - 1);
    auto uk = note_uk(inside);
    if (!uk) {
      // Moves to the next opening parenthesis, not past the closing one, so a note nested in an
      // ordinary parenthesis is still found, as in "(music (ger: Thema))".
      open = gloss.find('(', open + 1);
      continue;
    }
    notes.push_back({std::string(inside), std::move(*uk)});
    // The note goes with the spaces that set it apart.
    std::size_t from = open, to = close + 1;
    while (from > 0 && gloss[from - 1] == ' ') --from;
    while (to < gloss.size() && gloss[to] == ' ') ++to;
    // Worked out before the replace, which changes the size. With text on both sides one space
    // remains: "a (ger: B) c" becomes "a c". At either end of the gloss nothing is left, so no
    // stray space appears there.
    const bool between = from > 0 && to < gloss.size();
    gloss.replace(from, to - from, between ? " " : "");
    // The old positions no longer hold after the edit, so the search resumes at the first
    // character that followed the note, past the inserted space if there is one.
    open = gloss.find('(', between ? from + 1 : from);
  }
  return notes;
}

}  // namespace edict
