#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Dictionary forms an inflected word may come from, by a table of ending rules.
namespace deinflection {

// Word classes of the forms on the way: the dictionary classes of edict::WordClass, and the
// stems and forms that only rules produce.
enum Form : std::uint16_t {
  // Dictionary classes: the same bits as edict::WordClass.
  ICHIDAN = 1 << 0,
  GODAN = 1 << 1,
  GODAN_IKU = 1 << 2,
  KURU = 1 << 3,
  SURU = 1 << 4,
  SURU_NOUN = 1 << 5,
  ADJ_I = 1 << 6,
  // Inflected forms that further rules take apart.
  TE = 1 << 8,       // 食べて
  PAST = 1 << 9,     // 食べた
  POLITE = 1 << 10,  // 食べます
  I_STEM = 1 << 11,  // 食べ(ます), 書き(ます)
  A_STEM = 1 << 12,  // 食べ(ない), 書か(ない)
  OTHER = 1 << 13,   // volitional, conditional, -sou and the like as typed
};

inline constexpr std::uint16_t DICTIONARY_CLASSES = ICHIDAN | GODAN | GODAN_IKU | KURU | SURU | SURU_NOUN | ADJ_I;
// What a word as typed may be.
inline constexpr std::uint16_t ANY = 0xFFFF;

struct Rule {
  std::string_view inflected;  // the ending as typed
  std::string_view base;       // the ending that replaces it
  std::uint16_t from;          // the forms the inflected word may be
  std::uint16_t to;            // the form of the result
  std::string_view name;
};

const std::vector<Rule>& rules();

struct Candidate {
  std::string word;
  std::uint16_t classes;                // dictionary classes the result must have
  std::vector<std::string_view> rules;  // the rules' names, from the dictionary form outward
};

// How a learner reads a chain of rules, in Ukrainian ("ввічлива форма, минулий час"); empty
// when no rule of it says anything (a stem alone).
std::string describe(const std::vector<std::string_view>& rules);

// Every dictionary-form candidate reached by applying rules repeatedly, in the order found
// (breadth first, rules in table order), each at most once. The caller keeps a candidate only
// when the dictionary holds the word with one of its classes.
std::vector<Candidate> deinflect(std::string_view word);

}  // namespace deinflection
