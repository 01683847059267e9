#include "local_dictionary/pages.h"

#include "common/text.h"
#include "local_dictionary/edict_labels.h"
#include "local_dictionary/edict_parser.h"

#include <unordered_set>

namespace local_dict {

namespace {

// Text from the index file as JSON takes it: a file that was tampered with may hold bytes
// that are no UTF-8, which the JSON writer would refuse.
std::string utf8(std::string_view s) { return text::is_valid_utf8(s) ? std::string(s) : text::sanitize_utf8(s); }

DictionaryEntry strings(const auto& items) {
  DictionaryEntry out = DictionaryEntry::array();
  for (const auto& item : items) out.push_back(utf8(item));
  return out;
}

// The Ukrainian of each label; a label without one (none today) stays as it is.
DictionaryEntry labels_uk(const std::vector<std::string_view>& names) {
  DictionaryEntry out = DictionaryEntry::array();
  for (std::string_view name : names) {
    const std::string_view uk = edict::uk_label(name);
    out.push_back(utf8(uk.empty() ? name : uk));
  }
  return out;
}

}  // namespace

DictionaryEntry entry_json(const EntryStore& store, std::uint32_t entry, const std::string& slug) {
  DictionaryEntry japanese = DictionaryEntry::array();
  // Each form once, found by hashing: an index file may give one entry any number of lines.
  std::unordered_set<std::string> seen;
  for (std::uint32_t id : store.lines_of(entry)) {
    if (japanese.size() == MAX_FORMS) break;
    const Line& line = store.line(id);
    const std::string_view written = store.written(line);
    std::string word = utf8(written);
    std::string reading = utf8(store.kana(line));
    // The word's length first: a form holding a NUL is still told apart.
    if (!seen.insert(std::to_string(word.size()) + ':' + word + reading).second) continue;
    DictionaryEntry form = DictionaryEntry::object();
    if (!written.empty()) form["word"] = std::move(word);
    form["reading"] = std::move(reading);
    japanese.push_back(std::move(form));
  }
  DictionaryEntry senses = DictionaryEntry::array();
  for (const edict::Sense& sense : edict::parse_senses(store.glosses(store.head(entry)))) {
    // Source notes leave the glosses for the notes; every label comes with its Ukrainian,
    // which the view shows as it is.
    std::vector<std::string> glosses = sense.glosses;
    DictionaryEntry info = DictionaryEntry::array();
    DictionaryEntry info_uk = DictionaryEntry::array();
    for (std::string& gloss : glosses)
      for (edict::SourceNote& note : edict::take_source_notes(gloss)) {
        info.push_back(utf8(note.text));
        info_uk.push_back(utf8(note.uk));
      }
    std::erase_if(glosses, [](const std::string& g) { return g.empty(); });
    senses.push_back({
        {"english_definitions", strings(glosses)},
        {"parts_of_speech", strings(sense.parts_of_speech)},
        {"links", DictionaryEntry::array()},
        {"tags", strings(sense.tags)},
        {"restrictions", DictionaryEntry::array()},
        {"see_also", strings(sense.see_also)},
        {"antonyms", DictionaryEntry::array()},
        {"source", DictionaryEntry::array()},
        {"info", std::move(info)},
        {"_pos_uk", labels_uk(sense.parts_of_speech)},
        {"_tags_uk", labels_uk(sense.tags)},
        {"_info_uk", std::move(info_uk)},
    });
  }
  return {
      {"slug", utf8(slug)},
      {"is_common", store.common(entry)},
      {"tags", DictionaryEntry::array()},
      {"jlpt", DictionaryEntry::array()},
      {"japanese", std::move(japanese)},
      {"senses", std::move(senses)},
      {"attribution", {{"jmdict", true}, {"jmnedict", false}, {"dbpedia", false}}},
  };
}

}  // namespace local_dict
