#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A keyword as learners write it: tags (#common, #verb, #v5k), wildcards (*べる, た?る) and
// quoted text ("to eat", 「食べる」), taken apart before the dictionary searches the rest.
namespace local_dict {

// What an entry carries that a tag asks for, one bit each.
enum Feature : std::uint64_t {
  F_COMMON = 1ull << 0,
  F_NOUN = 1ull << 1,
  F_VERB = 1ull << 2,
  F_ADJ_I = 1ull << 3,
  F_ADJ_NA = 1ull << 4,
  F_ADJ_NO = 1ull << 5,
  F_ADJ_OTHER = 1ull << 6,  // pre-noun, taru, nari, ...
  F_ADVERB = 1ull << 7,
  F_PARTICLE = 1ull << 8,
  F_EXPRESSION = 1ull << 9,
  F_V1 = 1ull << 10,
  F_V5 = 1ull << 11,
  F_VS = 1ull << 12,  // a noun or verb that takes する, and する verbs
  F_VK = 1ull << 13,
  F_VZ = 1ull << 14,
  F_TRANSITIVE = 1ull << 15,
  F_INTRANSITIVE = 1ull << 16,
  F_PRONOUN = 1ull << 17,
  F_CONJUNCTION = 1ull << 18,
  F_INTERJECTION = 1ull << 19,
  F_COUNTER = 1ull << 20,
  F_SUFFIX = 1ull << 21,
  F_PREFIX = 1ull << 22,
  F_NUMERIC = 1ull << 23,
  F_AUXILIARY = 1ull << 24,
  F_ONOMATOPOEIA = 1ull << 25,
  F_KANA = 1ull << 26,  // usually written in kana
  F_HONORIFIC = 1ull << 27,
  F_HUMBLE = 1ull << 28,
  F_POLITE = 1ull << 29,
  F_COLLOQUIAL = 1ull << 30,
  F_SLANG = 1ull << 31,
  F_IDIOM = 1ull << 32,
  F_YOJIJUKUGO = 1ull << 33,
  F_ABBREVIATION = 1ull << 34,
  F_ARCHAIC = 1ull << 35,
  F_VULGAR = 1ull << 36,
  F_PROVERB = 1ull << 37,
  F_KANSAI = 1ull << 38,
};
inline constexpr std::uint64_t F_ADJECTIVE = F_ADJ_I | F_ADJ_NA | F_ADJ_NO | F_ADJ_OTHER;

struct Query {
  std::string text;  // what is left to search: no tags, no quotes, wildcards as * and ?
  bool quoted = false;
  bool wildcard = false;
  // Each tag is a set of features, any of which it accepts; an entry must answer every tag.
  std::vector<std::uint64_t> tags;
  // EDICT codes without a feature of their own (#v5k, #adj-t), each asked for by itself.
  std::vector<std::string> codes;
  bool words_only = false;
  bool names_only = false;
  bool kanji_first = false;
  // Tags as typed that this dictionary holds no data for (#jlpt-n5), and tags it does not know.
  std::vector<std::string> no_data;
  std::vector<std::string> unknown;

  bool filtered() const { return !tags.empty() || !codes.empty(); }
  // A keyword with none of the forms above: searched as before.
  bool plain() const {
    return !quoted && !wildcard && !filtered() && !words_only && !names_only && !kanji_first && no_data.empty() &&
           unknown.empty();
  }
};

Query parse_query(std::string_view keyword);

// The features of an entry by its head line's glosses.
// The features of an entry by its head line's glosses; each code is also handed to `code`.
std::uint64_t entry_features(std::string_view glosses, bool common,
                             const std::function<void(std::string_view)>& code = {});
// Whether an entry with these features answers every tag.
inline bool answers(const Query& q, std::uint64_t features) {
  for (std::uint64_t t : q.tags)
    if ((features & t) == 0) return false;
  return true;
}

// The status line's text for the tags this dictionary cannot answer; empty when there are
// none.
std::string unanswered_text(const Query& q);

// Whether the text matches a pattern of * (any run of characters) and ? (one character).
bool wildcard_match(std::string_view text, std::string_view pattern);

}  // namespace local_dict
