#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Dictionary forms an inflected word may come from, by a table of ending rules over word
// classes.
namespace deinflection {

// Word classes, one bit each: EDICT's classes of a dictionary form (godan verbs by their
// ending), and the stems and forms that only rules make.
enum Class : std::uint32_t {
  V1 = 1u << 0,      // ichidan
  V1_S = 1u << 1,    // くれる: imperative くれ
  V5U = 1u << 2,
  V5U_S = 1u << 3,   // 問う: 問うて, 問うた
  V5K = 1u << 4,
  V5K_S = 1u << 5,   // 行く: 行って, 行った
  V5G = 1u << 6,
  V5S = 1u << 7,
  V5T = 1u << 8,
  V5N = 1u << 9,
  V5B = 1u << 10,
  V5M = 1u << 11,
  V5R = 1u << 12,
  V5R_I = 1u << 13,  // ある
  V5ARU = 1u << 14,  // いらっしゃる, おっしゃる, くださる, なさる, ござる: stem in い
  VK = 1u << 15,     // 来る
  VS_I = 1u << 16,   // する itself and verbs ending in it (愛する)
  VS = 1u << 17,     // a noun that takes する (勉強)
  VZ = 1u << 18,     // -ずる (信ずる)
  ADJ_I = 1u << 19,
  ADJ_IX = 1u << 20,  // いい: its other forms go through よい
  // Matched for the words of a split text; no rule makes them.
  PARTICLE = 1u << 21,
  SUFFIX = 1u << 22,  // さん, 様, 的
  PREFIX = 1u << 23,  // お, ご
  // Forms only rules make.
  MASU_STEM = 1u << 24,  // 食べ(ます), 書き(ます)
  NEG_STEM = 1u << 25,   // 食べ(ない), 書か(ない), し(ない)
  ZU_STEM = 1u << 26,    // the same before -ず, -ぬ, -ん: せ(ず), あら(ず)
  TE = 1u << 27,         // 食べて, 書いて
  PAST = 1u << 28,       // 食べた, 書いた
  FINISHED = 1u << 29,   // a form no ending follows (volitional, imperative, conditional)
  ADV_U = 1u << 30,      // an adjective's adverbial form said -u (早う, 嬉しゅう), before て, ない
};

inline constexpr std::uint32_t V5 = V5U | V5U_S | V5K | V5K_S | V5G | V5S | V5T | V5N | V5B | V5M | V5R | V5R_I | V5ARU;
inline constexpr std::uint32_t VERBS = V1 | V1_S | V5 | VK | VS_I | VZ;
inline constexpr std::uint32_t DICTIONARY_CLASSES = VERBS | VS | ADJ_I | ADJ_IX;
// What a word as typed may be: anything.
inline constexpr std::uint32_t TYPED = 0xFFFFFFFFu;

// The classes an EDICT part-of-speech code gives a word (v1, v5k-s, adj-ix, prt, ...); 0 for
// the others.
std::uint32_t code_classes(std::string_view code);

struct Rule {
  std::string_view inflected;  // the ending as typed
  std::string_view base;       // the ending that replaces it
  std::uint32_t from;          // classes the inflected word may have
  std::uint32_t to;            // class of the result
  std::string_view reason;     // empty for a step that names nothing (a stem to its verb)
  std::string_view prefix;     // a prefix the inflected word must have, taken off (お in お読みになる)
};

const std::vector<Rule>& rules();

struct Candidate {
  std::string word;
  std::uint32_t classes;                  // dictionary classes the result must have
  // From the dictionary form outward; steps that name nothing left out. A reason with no label
  // (one-kanji suru) still counts as a step of the chain.
  std::vector<std::string_view> reasons;
};

// How a learner reads a chain of reasons, in Ukrainian, from the dictionary form outward
// ("каузатив, пасив, заперечення, минулий час"); empty when no reason says anything.
std::string describe(const std::vector<std::string_view>& reasons);

// Every dictionary-form candidate reached by applying rules while the classes fit, in the
// order found (shorter chains first, rules in table order), each word and class set once.
// The caller keeps a candidate only when the dictionary holds the word with one of its
// classes.
std::vector<Candidate> deinflect(std::string_view word);

}  // namespace deinflection
