#pragma once

#include <span>
#include <string_view>
#include <vector>

// Reading ENAMDICT: EDICT's line format, with name types in place of parts of speech
// ("田中 [たなか] /(p,s,f) Tanaka/").
namespace names {

// A type of name, as the file's codes give it.
struct NameType {
  std::string_view code;
  std::string_view english;  // as the dictionary service names it
  std::string_view uk;
};
// Every type this reader knows; the file's documentation lists them, and the file itself
// uses a few more (dei, ch, myth, ev).
std::span<const NameType> name_types();
// The type of a code, or nullptr.
const NameType* find_type(std::string_view code);

struct NameSense {
  std::vector<const NameType*> types;
  std::vector<std::string_view> glosses;  // the romanised name first, then any descriptions
};

struct NameLine {
  std::string_view written;  // the kana for a line without a reading
  std::string_view reading;  // empty for a line without a reading
  std::vector<NameSense> senses;
};

// One line of the file, decoded to UTF-8. False for a line of no name (the header, a cut or
// malformed line). A gloss's leading bracket starts a sense when every code in it is a type
// this reader knows; any other bracket stays text.
bool parse_name_line(std::string_view line, NameLine& out);

// How many types the line's senses give in all: a name known as place, surname and given
// name is a better guess than one known only as a rare surname.
std::size_t type_count(const NameLine& line);

}  // namespace names
