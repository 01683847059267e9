/*
 * Splits a decoded line into written form, reading and senses, and maps type codes to their
 * labels. parse_name_line leaves the line format to the EDICT parser, then cuts the glosses at
 * slashes and asks leading_types whether each opens a new sense. Types are passed as pointers into
 * one constant table, which stay valid for the whole run, while the texts are views that last only
 * as long as the line's bytes.
 */
#include "names/name_reader.h"

#include "local_dictionary/edict_parser.h"

#include <algorithm>
#include <array>

namespace names {

namespace {

// ENAMDICT's single-letter codes, the few longer ones the file uses, and JMnedict's names
// of the same types, so a newer file reads as well.
constexpr auto TYPES = std::to_array<NameType>({
    {"s", "Family or surname", "прізвище"},
    {"p", "Place", "назва місця"},
    {"u", "Unclassified name", "особа"},
    {"g", "Given name or forename, gender not specified", "ім’я"},
    {"f", "Female given name or forename", "жіноче ім’я"},
    {"m", "Male given name or forename", "чоловіче ім’я"},
    {"h", "Full name of a particular person", "повне ім’я особи"},
    {"st", "Railway station", "станція"},
    {"o", "Organization name", "організація"},
    {"c", "Company name", "компанія"},
    {"pr", "Product name", "продукт"},
    {"wk", "Work of art, literature, music, etc. name", "твір"},
    {"dei", "Deity", "божество"},
    {"ch", "Character", "персонаж"},
    {"myth", "Mythology", "міфологія"},
    {"ev", "Event", "подія"},
    {"surname", "Family or surname", "прізвище"},
    {"place", "Place", "назва місця"},
    {"unclass", "Unclassified name", "особа"},
    {"given", "Given name or forename, gender not specified", "ім’я"},
    {"fem", "Female given name or forename", "жіноче ім’я"},
    {"masc", "Male given name or forename", "чоловіче ім’я"},
    {"person", "Full name of a particular person", "повне ім’я особи"},
    {"station", "Railway station", "станція"},
    {"organization", "Organization name", "організація"},
    {"company", "Company name", "компанія"},
    {"product", "Product name", "продукт"},
    {"work", "Work of art, literature, music, etc. name", "твір"},
    {"char", "Character", "персонаж"},
    {"creat", "Creature", "істота"},
    {"doc", "Document", "документ"},
    {"fict", "Fiction", "вигадане"},
    {"group", "Group", "група"},
    {"leg", "Legend", "легенда"},
    {"obj", "Object", "предмет"},
    {"oth", "Other", "інше"},
    {"relig", "Religion", "релігія"},
    {"serv", "Service", "послуга"},
    {"ship", "Ship name", "назва судна"},
});

// The types of a gloss's leading "(a,b) " bracket, and where its text starts; none when the
// bracket holds anything but known codes.
std::vector<const NameType*> leading_types(std::string_view gloss, std::size_t& text_at) {
  std::vector<const NameType*> types;
  text_at = 0;
  if (gloss.empty() || gloss.front() != '(') return types;
  const std::size_t close = gloss.find(')');
  if (close == std::string_view::npos) return types;
  // For "(p,s,f) Tanaka" the bracket closes at 6 and this is "p,s,f"; `text_at` ends at 8, on the
  // T.
  std::string_view inside = gloss.substr(1, close - 1);
  while (true) {
    const std::size_t comma = inside.find(',');
    const NameType* type = find_type(inside.substr(0, comma));
    // One unknown or empty code rejects the whole bracket. `text_at` is still 0, so the caller
    // keeps the bracket as part of the gloss.
    if (type == nullptr) return {};
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  text_at = close + 1;
  while (text_at < gloss.size() && gloss[text_at] == ' ') ++text_at;
  return types;
}

}  // namespace

std::span<const NameType> name_types() { return TYPES; }

const NameType* find_type(std::string_view code) {
  // By reference, since the address returned must be that of the table's entry and not of a copy.
  for (const NameType& type : TYPES)
    if (type.code == code) return &type;
  return nullptr;
}

bool parse_name_line(std::string_view line, NameLine& out) {
  // Callers reuse one NameLine for many lines, so the last line's senses are cleared first.
  out = NameLine{};
  edict::LineParts parts;
  if (!edict::parse_line(line, parts)) return false;
  out.written = parts.word;
  out.reading = parts.reading;
  std::string_view glosses = parts.glosses;
  while (!glosses.empty()) {
    std::size_t end = glosses.find('/');
    if (end == std::string_view::npos) end = glosses.size();
    std::string_view gloss = glosses.substr(0, end);
    // The last gloss may have no slash after it: for "Tanaka" end + 1 is 7, but only 6 bytes can
    // be removed.
    glosses.remove_prefix(std::min(end + 1, glosses.size()));
    std::size_t text_at = 0;
    auto types = leading_types(gloss, text_at);
    gloss.remove_prefix(text_at);
    // "(p) A/B/(s) C" gives two senses, A with B and then C. A first gloss without types still
    // opens a sense, so back() below has one to return.
    if (!types.empty() || out.senses.empty()) out.senses.push_back({std::move(types), {}});
    if (!gloss.empty()) out.senses.back().glosses.push_back(gloss);
  }
  // Done after the loop because a bracket without text may get its gloss later: "(p)/A" is one
  // sense of type p with A.
  std::erase_if(out.senses, [](const NameSense& s) { return s.glosses.empty(); });
  return !out.senses.empty();
}

std::size_t type_count(const NameLine& line) {
  std::size_t n = 0;
  // Summed over the senses, so a type given in two of them counts twice.
  for (const NameSense& sense : line.senses) n += sense.types.size();
  return n;
}

}  // namespace names
