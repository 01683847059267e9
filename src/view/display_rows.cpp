/*
 * Turns dictionary entries held as JSON into display rows with Ukrainian text. build_view works in
 * three passes: it reads and checks the entries into small structs, hands the English that has no
 * fixed Ukrainian to the translator in one call, then lets RowBuilder write the rows from the
 * resulting map. The structs mostly hold string views into the caller's JSON, so the entries must
 * stay alive and unchanged until the rows are built. The collecting pass and RowBuilder choose
 * between fixed label and translation by the same tests and must be changed together. split_row
 * stands apart and lays out a list of words as one row.
 */
#include "view/display_rows.h"

#include "common/errors.h"
#include "common/text.h"
#include "dictionary/example_block.h"

#include <unicode/uchar.h>

#include <string_view>

// Keys are compared whole and case-sensitively. pos_label looks here before it tries its patterns,
// so an entry here overrides them, and a label found here is not sent to the translator.
const LabelTable POS_UK = {
    {"Noun", "іменник"},
    {"Adverb", "прислівник"},
    {"Pronoun", "займенник"},
    {"Particle", "частка"},
    {"Conjunction", "сполучник"},
    {"Interjection", "вигук"},
    {"Expression", "вислів"},
    {"Counter", "лічильник"},
    {"Suffix", "суфікс"},
    {"Prefix", "префікс"},
    {"Numeric", "числівник"},
    {"Auxiliary verb", "допоміжне дієслово"},
    {"Auxiliary", "допоміжне слово"},
    {"Transitive verb", "перехідне дієслово"},
    {"Intransitive verb", "неперехідне дієслово"},
    {"Ichidan verb", "дієслово ichidan"},
    {"Suru verb", "дієслово з する"},
    {"Suru verb - included", "дієслово з する (у складі)"},
    {"Suru verb - special class", "дієслово する (особливий клас)"},
    {"Kuru verb - special class", "дієслово 来る (особливий клас)"},
    {"Noun, used as a suffix", "іменник-суфікс"},
    {"Noun, used as a prefix", "іменник-префікс"},
    {"Adverb taking the 'to' particle", "прислівник із часткою «to»"},
    {"Pre-noun adjectival (rentaishi)", "означення перед іменником (рентайсі)"},
    {"Wikipedia definition", "Вікіпедія"},
    {"Place", "місце"},
    {"Unclassified", "без класу"},
};

// Exact matches only, with no pattern fallback as there is for parts of speech: a tag missing here
// goes to the translator unless the entry brings its own Ukrainian.
const LabelTable TAG_UK = {
    {"Usually written using kana alone", "зазвичай пишеться лише кана"},
    {"Colloquialism", "розмовне"},
    {"Archaism", "архаїзм"},
    {"Obsolete term", "застаріле"},
    {"Slang", "сленг"},
    {"Abbreviation", "абревіатура"},
    {"Proverb", "прислів’я"},
    {"Idiomatic expression", "ідіома"},
    {"Humble (kenjougo) language", "скромна мова (кенйоґо)"},
    {"Honorific or respectful (sonkeigo) language", "шанобливе мовлення (сонкейґо)"},
    {"Polite (teineigo) language", "ввічливе мовлення (тейнейґо)"},
    {"Male term or language", "чоловіче мовлення"},
    {"Female term or language", "жіноче мовлення"},
    {"Onomatopoeic or mimetic word", "звуконаслідувальне слово"},
    {"Vulgar expression or word", "вульгарне"},
    {"Familiar language", "фамільярне"},
    {"Usually written using kanji alone", "зазвичай пишеться лише кандзі"},
};

namespace {

// A linear search in which the first match wins. The result points into the table, so it stays
// valid as long as the table does; both label tables last for the whole run.
const std::string* find_label(const LabelTable& table, std::string_view key) {
  for (const auto& [english, ukrainian] : table)
    if (english == key) return &ukrainian;
  return nullptr;
}

bool has_line_feed(std::string_view s) { return s.find('\n') != std::string_view::npos; }

// "Godan verb with '(.+?)' ending(.*)$" matched from the first character; a dot
// never matches a line feed, and $ is the end of the label.
std::optional<std::string> godan_label(std::string_view label) {
  // Traced for "Godan verb with 'ru' ending (irregular verb)": the prefix takes 17 bytes, the mark
  // is found at 19, the ending is "ru", and the result is "дієслово godan на «ru» (irregular
  // verb)". What follows the mark is carried over untranslated.
  static constexpr std::string_view PREFIX = "Godan verb with '";
  static constexpr std::string_view MARK = "' ending";
  if (!label.starts_with(PREFIX)) return std::nullopt;
  const std::size_t start = PREFIX.size();
  if (label.size() <= start) return std::nullopt;
  // The shortest ending of at least one character; a longer one could only
  // take in the line feed that already ruled this one out.
  const std::size_t mark = label.find(MARK, start + 1);
  // The search began one byte past the start, so an empty ending, as in "Godan verb with ''
  // ending", finds no mark and is refused here. Starting inside a multi-byte character does no
  // harm, because the ASCII mark cannot match in the middle of one.
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view ending = label.substr(start, mark - start);
  const std::string_view rest = label.substr(mark + MARK.size());
  if (has_line_feed(ending) || has_line_feed(rest)) return std::nullopt;
  std::string out = "дієслово godan на «";
  out += ending;
  out += "»";
  out += rest;
  return out;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Tries the exact table, then the godan pattern, then the adjective patterns. The adjective cases
// replace the whole label, so any text after "No-adjective" is dropped. An empty result means
// there is no fixed Ukrainian, and both texts_to_translate and add_sense then treat the label as
// one for the translator.
std::optional<std::string> pos_label(std::string_view label) {
  if (const std::string* fixed = find_label(POS_UK, label)) return *fixed;
  if (auto godan = godan_label(label)) return godan;
  if (contains(label, "I-adjective") || contains(label, "Adjective (keiyoushi)"))
    return "і-прикметник (кейойші)";
  if (contains(label, "Na-adjective") || contains(label, "keiyodoshi")) return "на-прикметник (кейойдоші)";
  if (label.starts_with("No-adjective")) return "но-прикметник";
  return std::nullopt;
}

// ---- Reading the entries -------------------------------------------------
// The texts are views into the entries, which outlive the building of the rows.

using Json = DictionaryEntry;

// Either view may be empty, which stands for a member that is absent, null or an empty string
// alike.
struct Form {
  std::string_view word;
  std::string_view reading;
};

struct Example {
  std::string_view jp;
  std::string_view en;
};

// Definitions are an owned string because they are joined from several; the lists are views into
// the JSON. No view points into the struct itself, so a Sense can be moved freely. Each fixed list
// is either empty or as long as its English list, which add_sense relies on when it indexes by
// position.
struct Sense {
  std::string definitions;
  std::vector<std::string_view> parts_of_speech;
  std::vector<std::string_view> tags;
  std::vector<std::string_view> info;
  std::vector<std::string_view> restrictions;
  std::vector<std::string_view> see_also;
  std::vector<Example> examples;
  // Ukrainian that a source gives with its entries (the local dictionary's labels, a name's
  // romanised form): shown as it is, never sent. Empty when the source gives none.
  std::vector<std::string_view> pos_fixed;
  std::vector<std::string_view> tags_fixed;
  std::vector<std::string_view> info_fixed;
  // Optional, so that an empty text from the source still counts as given and keeps the English
  // from being sent.
  std::optional<std::string_view> definitions_fixed;
};

// How an inflected keyword led to the entry: the keyword and the form's fixed label.
struct FoundAs {
  std::string_view keyword;
  std::string_view form;
};

// The badges are owned because they are put together while reading. The first form becomes the
// headword and is not repeated among the further forms.
struct Entry {
  std::string_view headword;
  std::string_view reading;  // only when the headword form has both word and reading
  std::vector<std::string> badges;
  std::vector<Form> further_forms;
  std::vector<Sense> senses;
  std::optional<FoundAs> found_as;
};

std::string described_type(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "a discarded value";
    // Covers the signed, unsigned and floating-point kinds, which the message does not tell apart.
    default: return "a number";
  }
}

// Where in the input a value sits, for the failure message. Made into text only on failure.
class Place {
 public:
  // Keeps a bare pointer to the outer place, which must outlive this one. The readers pass inner
  // places as temporaries, which last until the reading call has returned.
  Place(const Place* outer, std::string part) : _outer(outer), _part(std::move(part)) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw VelmoriError("ValueError", "malformed dictionary data: " + where() + what);
  }
  // name empty: the value at this place itself.
  [[noreturn]] void wrong_type(const std::string& name, const Json& value, const std::string& wanted) const {
    // With a name the message reads, for example, "malformed dictionary data: entry 2, sense 1:
    // tags[0] is a number, expected a string"; without one, "entry 2 is null, expected an object"
    // follows the same lead.
    fail((name.empty() ? "" : ": " + name) + " is " + described_type(value) + ", expected " + wanted);
  }

 private:
  // Recurses to the outermost place first, so the path reads from the entry inwards.
  std::string where() const { return _outer ? _outer->where() + ", " + _part : _part; }

  const Place* _outer;
  std::string _part;
};

// The member's value, or nullptr when it is absent or null.
const Json* member(const Json& object, const char* name) {
  // Callers have checked that the value is an object before they ask for a member.
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Absent, null and empty all come back as an empty view; any other type throws.
std::string_view string_member(const Json& object, const char* name, const Place& place) {
  const Json* value = member(object, name);
  if (!value) return {};
  if (!value->is_string()) place.wrong_type(name, *value, "a string");
  // The reference is to the string stored in the JSON. A copy taken here would be gone on return
  // and leave the view dangling.
  return value->get_ref<const std::string&>();
}

// A null pointer means absent or null, which callers take as an empty list; a value of another
// type throws.
const Json* array_member(const Json& object, const char* name, const Place& place) {
  const Json* value = member(object, name);
  if (value && !value->is_array()) place.wrong_type(name, *value, "an array");
  return value;
}

std::vector<std::string_view> string_array(const Json& object, const char* name, const Place& place) {
  std::vector<std::string_view> out;
  const Json* array = array_member(object, name, place);
  if (!array) return out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    const Json& item = (*array)[i];
    // Null is accepted for the whole member but not for an item: "tags": null gives an empty list,
    // while "tags": ["a", null] fails at tags[1].
    if (!item.is_string())
      place.wrong_type(std::string(name) + "[" + std::to_string(i) + "]", item, "a string");
    out.push_back(item.get_ref<const std::string&>());
  }
  return out;
}

std::vector<Example> example_pairs(const Json& sense, const Place& place) {
  std::vector<Example> out;
  const Json* array = array_member(sense, "examples", place);
  if (!array) return out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    const Json& pair = (*array)[i];
    // The size is tested before the items are indexed, so a short array fails with a message
    // instead of being read past its end.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      place.fail(": examples[" + std::to_string(i) + "] is not a pair of strings");
    out.push_back({pair[0].get_ref<const std::string&>(), pair[1].get_ref<const std::string&>()});
  }
  return out;
}

// "JLPT N" and the digit after the first lowercase n that has a decimal digit
// (any script) right after it; otherwise the value as it is.
std::string jlpt_badge(std::string_view value) {
  bool after_n = false;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t at = pos;
    const char32_t cp = text::next_code_point(value, pos);
    // For "jlpt-n5" the n sets the flag and the 5 follows at once, giving "JLPT N5". One digit is
    // taken, so "n12" gives "JLPT N1". The slice from `at` to `pos` copies all the bytes of a
    // digit from another script.
    if (after_n && u_isdigit(static_cast<UChar32>(cp))) return "JLPT N" + std::string(value.substr(at, pos - at));
    // Set afresh for each character, so the digit must touch the n: "n-5" is returned unchanged,
    // as is "N5" with its capital.
    after_n = cp == U'n';
  }
  return std::string(value);
}

Form read_form(const Json& value, const Place& place) {
  if (!value.is_object()) place.wrong_type("", value, "an object");
  return {string_member(value, "word", place), string_member(value, "reading", place)};
}

Sense read_sense(const Json& value, const Place& place) {
  if (!value.is_object()) place.wrong_type("", value, "an object");
  Sense sense;
  // Joined once, here, because the same string is sent to the translator and later used as the key
  // to look up its answer.
  sense.definitions = text::join(string_array(value, "english_definitions", place), "; ");
  sense.parts_of_speech = string_array(value, "parts_of_speech", place);
  sense.tags = string_array(value, "tags", place);
  sense.info = string_array(value, "info", place);
  sense.restrictions = string_array(value, "restrictions", place);
  sense.see_also = string_array(value, "see_also", place);
  sense.examples = example_pairs(value, place);
  // Taken only when they match the arrays they stand for, one text for each.
  const auto fixed = [&](const char* name, const std::vector<std::string_view>& english) {
    auto texts = string_array(value, name, place);
    // One missing text would shift the others onto the wrong labels, so the whole list is dropped:
    // three parts of speech with two fixed texts fall back to the tables and the translator for
    // all three.
    if (texts.size() != english.size()) texts.clear();
    return texts;
  };
  sense.pos_fixed = fixed("_pos_uk", sense.parts_of_speech);
  sense.tags_fixed = fixed("_tags_uk", sense.tags);
  sense.info_fixed = fixed("_info_uk", sense.info);
  // Tests for presence first, since string_member alone cannot tell an absent text from an empty
  // one.
  if (member(value, "_definitions_uk")) sense.definitions_fixed = string_member(value, "_definitions_uk", place);
  return sense;
}

// The number counts from 1 and serves only to name the entry in failure messages.
Entry read_entry(const Json& value, std::size_t number) {
  const Place place(nullptr, "entry " + std::to_string(number));
  if (!value.is_object()) place.wrong_type("", value, "an object");
  Entry entry;

  std::vector<Form> forms;
  if (const Json* japanese = array_member(value, "japanese", place)) {
    forms.reserve(japanese->size());
    for (std::size_t i = 0; i < japanese->size(); ++i)
      forms.push_back(read_form((*japanese)[i], Place(&place, "japanese[" + std::to_string(i) + "]")));
  }
  // Guarantees a first form, which front() and begin() + 1 below need. An entry without forms then
  // takes its headword from the slug.
  if (forms.empty()) forms.emplace_back();
  const Form& head = forms.front();
  if (!head.word.empty()) {
    entry.headword = head.word;
    entry.reading = head.reading;
  } else if (!head.reading.empty()) {
    // The entry's reading stays empty here, so add_head does not show the same kana twice.
    entry.headword = head.reading;
  } else {
    // The slug only matters when the form has nothing to show.
    entry.headword = string_member(value, "slug", place);
  }
  entry.further_forms.assign(forms.begin() + 1, forms.end());

  // Absent, null and false all give no badge. This badge is added before the JLPT ones and so is
  // shown first.
  if (const Json* common = member(value, "is_common")) {
    if (!common->is_boolean()) place.wrong_type("is_common", *common, "a boolean");
    if (common->get<bool>()) entry.badges.push_back("常用");
  }
  for (const auto& level : string_array(value, "jlpt", place)) entry.badges.push_back(jlpt_badge(level));

  if (const Json* found = member(value, "_found_as")) {
    const Place found_place(&place, "_found_as");
    if (!found->is_object()) found_place.wrong_type("", *found, "an object");
    entry.found_as = FoundAs{string_member(*found, "keyword", found_place), string_member(*found, "form", found_place)};
  }

  // Looked up directly, not through array_member, so null is an error here, whereas an absent
  // member gives an entry without senses.
  const auto senses = value.find("senses");
  if (senses != value.end()) {
    if (!senses->is_array()) place.wrong_type("senses", *senses, "an array");
    entry.senses.reserve(senses->size());
    for (std::size_t i = 0; i < senses->size(); ++i)
      entry.senses.push_back(read_sense((*senses)[i], Place(&place, "sense " + std::to_string(i + 1))));
  }
  return entry;
}

// ---- Building the rows ---------------------------------------------------

std::vector<std::string> texts_to_translate(const std::vector<Entry>& entries, bool show_examples) {
  // A non-empty text belongs here exactly when RowBuilder will look it up. One left out would be
  // shown in English; one too many would be translated for nothing. Repeated texts are not
  // filtered out.
  std::vector<std::string> texts;
  // An upper bound for the reserve, since fixed labels and empty texts are skipped later. A sense
  // with two parts of speech, one tag and three shown examples counts 1 + 2 + 1 + 3 = 7.
  std::size_t most = 0;
  for (const auto& entry : entries)
    for (const auto& sense : entry.senses)
      most += 1 + sense.parts_of_speech.size() + sense.tags.size() + sense.info.size() +
              (show_examples ? sense.examples.size() : 0);
  texts.reserve(most);
  const auto add = [&texts](std::string_view s) {
    if (!s.empty()) texts.emplace_back(s);
  };
  for (const auto& entry : entries) {
    for (const auto& sense : entry.senses) {
      if (!sense.definitions_fixed) add(sense.definitions);
      if (sense.pos_fixed.empty())
        for (const auto& label : sense.parts_of_speech)
          if (!pos_label(label)) add(label);
      if (sense.tags_fixed.empty())
        for (const auto& tag : sense.tags)
          if (!find_label(TAG_UK, tag)) add(tag);
      if (sense.info_fixed.empty())
        for (const auto& note : sense.info) add(note);
      if (show_examples)
        for (const auto& example : sense.examples) add(example.en);
    }
  }
  return texts;
}

std::size_t row_count(const std::vector<Entry>& entries, bool show_examples) {
  std::size_t n = 0;
  for (const auto& entry : entries) {
    // The 2 stands for the head row and the closing gap. An entry with further forms and two
    // senses of one shown example each gives 2 + 1 + 2 × (1 + 2) = 9 rows. A new kind of row in
    // RowBuilder must be counted here too.
    n += 2 + (entry.further_forms.empty() ? 0 : 1) + (entry.found_as ? 1 : 0);
    for (const auto& sense : entry.senses) n += 1 + (show_examples ? 2 * sense.examples.size() : 0);
  }
  return n;
}

// Adds up the sizes first, so the text is built with a single reserve.
std::string concat(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out += piece;
  return out;
}

// Refers to the translation map without owning it. The map must outlive the builder and stay
// unchanged while it works, because views of its values are held while a row is put together.
class RowBuilder {
 public:
  RowBuilder(const std::unordered_map<std::string, std::string>& ukrainian, bool keep_english,
             bool show_examples)
      : _ukrainian(ukrainian), _keep_english(keep_english), _show_examples(show_examples) {}

  void add_entry(const Entry& entry) {
    add_head(entry);
    if (!entry.further_forms.empty()) add_sub(entry);
    if (entry.found_as) add_found_as(entry);
    for (std::size_t i = 0; i < entry.senses.size(); ++i) add_sense(entry.senses[i], i + 1);
    // An empty row closes every entry, the last one included.
    new_row("gap", 0);
  }

  std::vector<DisplayRow> rows;

 private:
  // `parts`: room for the most parts a row of this kind gets.
  std::vector<RowPart>& new_row(const char* kind, std::size_t parts) {
    // The returned reference points into the newest row. Adding another row may move them all, so
    // a caller must finish with one row's parts before it opens the next.
    DisplayRow& row = rows.emplace_back();
    row.kind = kind;
    row.parts.reserve(parts);
    return row.parts;
  }

  static void add_part(std::vector<RowPart>& parts, const char* tag, std::string text) {
    RowPart& part = parts.emplace_back();
    part.tag = tag;
    part.text = std::move(text);
  }

  std::string_view ukrainian_of(std::string_view english) {
    // The map's keys are strings: look up through one reused buffer, not a new string each time.
    _key.assign(english);
    const auto it = _ukrainian.find(_key);
    // The result views either the argument or a value in the map, not the reused key buffer, so
    // add_sense can collect several results before it joins them.
    return it == _ukrainian.end() ? english : std::string_view(it->second);
  }

  // Marks the part as English when the text comes out the same as its source, whether the map
  // lacks it or repeats it. An empty text is not marked and gets no bracketed English.
  void add_translated(std::vector<RowPart>& parts, std::string_view english) {
    add_part(parts, "uk", std::string(ukrainian_of(english)));
    // The translator gives back the English itself for a text it could not translate.
    parts.back().english = !english.empty() && parts.back().text == english;
    if (_keep_english && !english.empty()) add_part(parts, "en", concat({"  ［", english, "］"}));
  }

  void add_head(const Entry& entry) {
    auto& parts = new_row("head", 3);
    add_part(parts, "head", std::string(entry.headword));
    // A common word with its reading and one level gives three parts, such as "食べる", "  【たべる】" and
    // "   常用 / JLPT N5".
    if (!entry.reading.empty()) add_part(parts, "jp", concat({"  【", entry.reading, "】"}));
    if (!entry.badges.empty()) add_part(parts, "note", "   " + text::join(entry.badges, " / "));
  }

  void add_sub(const Entry& entry) {
    std::vector<std::string> texts;
    for (const auto& form : entry.further_forms) {
      // With both present the form reads word【reading】; with one, that one stands alone; with
      // neither, the form adds nothing to the list.
      if (!form.word.empty() && !form.reading.empty())
        texts.push_back(concat({form.word, "【", form.reading, "】"}));
      else if (!form.word.empty())
        texts.emplace_back(form.word);
      else if (!form.reading.empty())
        texts.emplace_back(form.reading);
    }
    auto& parts = new_row("sub", 2);
    add_part(parts, "note", "他の表記: ");
    add_part(parts, "jp", text::join(texts, "、"));
  }

  // "たべました → 食べる: ввічлива форма, минулий час"; the form's label is fixed, never sent.
  void add_found_as(const Entry& entry) {
    auto& parts = new_row("found", 4);
    add_part(parts, "jp", std::string(entry.found_as->keyword));
    add_part(parts, "note", " → ");
    add_part(parts, "jp", std::string(entry.headword));
    if (!entry.found_as->form.empty()) add_part(parts, "note", concat({": ", entry.found_as->form}));
  }

  void add_sense(const Sense& sense, std::size_t number) {
    // Seven at most: the number, the part-of-speech labels, the Ukrainian, its English, the notes,
    // and the two parts of the see-also.
    auto& parts = new_row("sense", 7);
    add_part(parts, "pos", std::to_string(number) + ". ");

    if (!sense.parts_of_speech.empty()) {
      std::string labels = "[";
      bool first = true;
      for (std::size_t i = 0; i < sense.parts_of_speech.size(); ++i) {
        const std::string_view label = sense.parts_of_speech[i];
        if (!first) labels += "; ";
        first = false;
        // A list that is not empty has one text for each label, so the index is in range.
        // Otherwise the table or patterns come first and the translator's answer last, as in
        // texts_to_translate. "Noun" and "Suru verb" give "[іменник; дієслово з する] ".
        if (!sense.pos_fixed.empty())
          labels += sense.pos_fixed[i];
        else if (auto fixed = pos_label(label))
          labels += *fixed;
        else
          labels += ukrainian_of(label);
      }
      labels += "] ";
      add_part(parts, "pos", std::move(labels));
    }

    // Definitions the source gives in Ukrainian are shown without the bracketed English, even when
    // English is to be kept.
    if (sense.definitions_fixed)
      add_part(parts, "uk", std::string(*sense.definitions_fixed));
    else
      add_translated(parts, sense.definitions);

    // Collects views in display order: tags, then info, then restrictions. They point into the
    // entry, the tag table, the map or `only_for`, all of which last until the join.
    std::vector<std::string_view> notes = sense.tags_fixed;
    if (sense.tags_fixed.empty())
      for (const auto& tag : sense.tags) {
        const std::string* fixed = find_label(TAG_UK, tag);
        notes.push_back(fixed ? std::string_view(*fixed) : ukrainian_of(tag));
      }
    // Inserts nothing when there is no fixed info, and the loop below then supplies the looked-up
    // texts; the two do not both add.
    notes.insert(notes.end(), sense.info_fixed.begin(), sense.info_fixed.end());
    if (sense.info_fixed.empty())
      for (const auto& note : sense.info) notes.push_back(ukrainian_of(note));
    // Declared outside the block because `notes` keeps a view of it until the notes are joined.
    std::string only_for;
    if (!sense.restrictions.empty()) {
      only_for = "лише для: " + text::join(sense.restrictions, "、");
      notes.push_back(only_for);
    }
    if (!notes.empty()) add_part(parts, "note", "  (" + text::join(notes, "; ") + ")");

    if (!sense.see_also.empty()) {
      add_part(parts, "note", "  → див. також: ");
      add_part(parts, "jp", text::join(sense.see_also, "、"));
    }

    if (!_show_examples) return;
    // Each example opens two rows of its own, so `parts` may no longer be valid from here on.
    for (const auto& example : sense.examples) {
      add_part(new_row("ex_jp", 1), "jp", std::string(example.jp));
      add_translated(new_row("ex_uk", 2), example.en);
    }
  }

  const std::unordered_map<std::string, std::string>& _ukrainian;
  bool _keep_english;
  bool _show_examples;
  std::string _key;
};

}  // namespace

// Empty when the label has no fixed Ukrainian; nothing is looked up in the translator.
std::optional<std::string> pos_uk(const std::string& label) { return pos_label(label); }

// The row starts with its label even when there are no words. Separators are written before a
// word, not after one, so the row cannot end with one.
DisplayRow split_row(const std::vector<std::string>& words) {
  DisplayRow row{"split", {}};
  row.parts.push_back({"note", SPLIT_LABEL});
  bool after_word = false;  // a word, or punctuation that closes one, stands before
  for (const std::string& word : words) {
    if (text::punctuation_only(word)) {
      row.parts.push_back({"punct", word});
      // Punctuation can clear the flag but not set it. A mark that ends_opening accepts joins the
      // next word without a separator; other marks leave the flag as it was, so punctuation at the
      // very start brings no separator either.
      after_word = after_word && !text::ends_opening(word);
      continue;
    }
    if (after_word) row.parts.push_back({"note", SPLIT_SEPARATOR});
    row.parts.push_back({"jp", word});
    after_word = true;
  }
  return row;
}

std::vector<DisplayRow> build_view(const std::vector<DictionaryEntry>& entries,
                                   TextTranslator& translator, bool keep_english,
                                   bool show_examples) {
  // Read everything first, so a malformed entry fails before any engine is asked.
  std::vector<Entry> read;
  read.reserve(entries.size());
  // One malformed entry throws and no rows are built for the others. Entries are numbered from 1
  // for the message.
  for (std::size_t i = 0; i < entries.size(); ++i) read.push_back(read_entry(entries[i], i + 1));

  // One call for the texts of all the entries, made even when there is nothing to translate.
  const auto ukrainian = translator.translate_many(texts_to_translate(read, show_examples));

  RowBuilder builder(ukrainian, keep_english, show_examples);
  builder.rows.reserve(row_count(read, show_examples));
  for (const auto& entry : read) builder.add_entry(entry);
  // The explicit move matters: a member of a local object is not moved on return by itself, and
  // the rows would be copied.
  return std::move(builder.rows);
}
