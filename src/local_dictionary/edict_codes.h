#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The bracketed codes of EDICT glosses and what the service calls them.
namespace edict {

// Word classes that deinflection needs to know of an entry.
enum WordClass : std::uint16_t {
  ICHIDAN = 1 << 0,
  GODAN = 1 << 1,
  GODAN_IKU = 1 << 2,  // 行く: its te-form and past are irregular
  KURU = 1 << 3,
  SURU = 1 << 4,       // する itself and its special classes
  SURU_NOUN = 1 << 5,  // a noun that takes する
  ADJ_I = 1 << 6,
};

enum class CodeKind { pos, tag, form };

struct Code {
  CodeKind kind;
  std::string_view name;   // the service's text for it; empty for form codes
  std::uint16_t classes;   // WordClass bits
};

// The code's meaning, or nullptr when it is no code this dictionary knows.
const Code* find_code(std::string_view code);

struct CodeEntry {
  std::string_view code;
  Code meaning;
};
// Every code this dictionary knows, in no particular order.
std::span<const CodeEntry> all_codes();

}  // namespace edict
