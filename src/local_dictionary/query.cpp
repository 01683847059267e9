/*
 * Turns a typed keyword into a Query and supplies the tests a search runs with it. parse_query
 * normalizes the keyword, cuts it at spaces, sends each #token through add_tag and makes the
 * search text from what is left. Tags and the codes in an entry's glosses both end up as the same
 * F_ bits, through TAGS on one side and feature_of_code on the other, so the two can be compared
 * as masks. unanswered_text then words the tags that add_tag could not place, and wildcard_match
 * tests a text against a pattern. Nothing is shared between calls: all results travel in the Query
 * or the return value.
 */
#include "local_dictionary/query.h"

#include "common/text.h"
#include "local_dictionary/edict_codes.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/kana.h"

#include <algorithm>

namespace local_dict {

namespace {

// A row marked `none` adds its mask to the query's tags; words, names and kanji set a flag on the
// query instead, and their mask of 0 is not read.
enum class Special { none, words, names, kanji, no_data };

// One accepted spelling. add_tag compares it exactly with a lower-cased name, so a name here must
// be in lower case; synonyms are rows with the same mask.
struct TagRow {
  std::string_view name;
  std::uint64_t features;
  Special special = Special::none;
};

// Tags as learners write them and as EDICT codes them; a code not named here is asked for
// by itself (#v5k, #adj-t).
constexpr TagRow TAGS[] = {
    {"common", F_COMMON}, {"p", F_COMMON},
    {"noun", F_NOUN}, {"nouns", F_NOUN}, {"n", F_NOUN},
    {"verb", F_VERB | F_VS}, {"verbs", F_VERB | F_VS}, {"v", F_VERB | F_VS},
    {"adjective", F_ADJECTIVE}, {"adjectives", F_ADJECTIVE}, {"adj", F_ADJECTIVE},
    {"adj-i", F_ADJ_I}, {"i-adjective", F_ADJ_I}, {"i-adj", F_ADJ_I}, {"adj-ix", F_ADJ_I},
    {"adj-na", F_ADJ_NA}, {"na-adjective", F_ADJ_NA}, {"na-adj", F_ADJ_NA},
    {"adj-no", F_ADJ_NO}, {"no-adjective", F_ADJ_NO},
    {"adverb", F_ADVERB}, {"adverbs", F_ADVERB}, {"adv", F_ADVERB},
    {"particle", F_PARTICLE}, {"particles", F_PARTICLE}, {"prt", F_PARTICLE},
    {"expression", F_EXPRESSION}, {"expressions", F_EXPRESSION}, {"exp", F_EXPRESSION},
    {"v1", F_V1}, {"ichidan", F_V1}, {"ru-verb", F_V1},
    {"v5", F_V5}, {"godan", F_V5}, {"u-verb", F_V5},
    {"vs", F_VS}, {"suru", F_VS}, {"suru-verb", F_VS},
    {"vk", F_VK}, {"kuru", F_VK}, {"vz", F_VZ},
    {"transitive", F_TRANSITIVE}, {"vt", F_TRANSITIVE},
    {"intransitive", F_INTRANSITIVE}, {"vi", F_INTRANSITIVE},
    {"pronoun", F_PRONOUN}, {"pn", F_PRONOUN},
    {"conjunction", F_CONJUNCTION}, {"conj", F_CONJUNCTION},
    {"interjection", F_INTERJECTION}, {"int", F_INTERJECTION},
    {"counter", F_COUNTER}, {"ctr", F_COUNTER},
    {"suffix", F_SUFFIX}, {"suf", F_SUFFIX},
    {"prefix", F_PREFIX}, {"pref", F_PREFIX},
    {"numeric", F_NUMERIC}, {"number", F_NUMERIC}, {"num", F_NUMERIC},
    {"auxiliary", F_AUXILIARY}, {"aux", F_AUXILIARY},
    {"onomatopoeia", F_ONOMATOPOEIA}, {"on-mim", F_ONOMATOPOEIA}, {"mimetic", F_ONOMATOPOEIA},
    {"uk", F_KANA}, {"kana", F_KANA},
    {"honorific", F_HONORIFIC}, {"hon", F_HONORIFIC}, {"sonkeigo", F_HONORIFIC},
    {"humble", F_HUMBLE}, {"hum", F_HUMBLE}, {"kenjougo", F_HUMBLE},
    {"polite", F_POLITE}, {"pol", F_POLITE}, {"teineigo", F_POLITE},
    {"colloquial", F_COLLOQUIAL}, {"col", F_COLLOQUIAL},
    {"slang", F_SLANG}, {"sl", F_SLANG},
    {"idiom", F_IDIOM}, {"idiomatic", F_IDIOM}, {"id", F_IDIOM},
    {"yoji", F_YOJIJUKUGO}, {"yojijukugo", F_YOJIJUKUGO},
    {"abbreviation", F_ABBREVIATION}, {"abbr", F_ABBREVIATION},
    {"archaic", F_ARCHAIC}, {"arch", F_ARCHAIC}, {"obsolete", F_ARCHAIC}, {"obs", F_ARCHAIC},
    {"vulgar", F_VULGAR}, {"vulg", F_VULGAR},
    {"proverb", F_PROVERB},
    {"kansai", F_KANSAI}, {"ksb", F_KANSAI},
    {"words", 0, Special::words}, {"word", 0, Special::words},
    {"names", 0, Special::names}, {"name", 0, Special::names},
    {"kanji", 0, Special::kanji},
};

// Word lists that EDICT does not carry: levels of tests, courses and kanji lists.
constexpr std::string_view NO_DATA_PREFIXES[] = {"jlpt", "wanikani", "wk-", "genki", "jouyou", "joyo", "grade", "jinmei", "jinmeiyou"};

// The order matters where a prefix is tested: the exact adjective codes come before the "adj-"
// catch-all, so adj-na gives F_ADJ_NA while adj-t falls through to F_ADJ_OTHER. A code without a
// feature gives 0, which changes nothing when OR-ed in.
std::uint64_t feature_of_code(std::string_view c) {
  if (c == "n" || c == "n-adv" || c == "n-t" || c == "n-pr") return F_NOUN;
  if (c == "n-pref") return F_NOUN | F_PREFIX;
  if (c == "n-suf") return F_NOUN | F_SUFFIX;
  if (c == "v1" || c == "v1-s") return F_VERB | F_V1;
  if (c.starts_with("v5")) return F_VERB | F_V5;
  if (c == "vk") return F_VERB | F_VK;
  if (c == "vs-i" || c == "vs-s" || c == "vs-c") return F_VERB | F_VS;
  // Without F_VERB, unlike vs-i, vs-s and vs-c; the mask of #verb therefore names F_VS as well.
  if (c == "vs") return F_VS;
  if (c == "vz") return F_VERB | F_VZ;
  if (c == "vt") return F_TRANSITIVE;
  if (c == "vi") return F_INTRANSITIVE;
  if (c.starts_with("v2") || c.starts_with("v4") || c == "vn" || c == "vr" || c == "v-unspec") return F_VERB;
  if (c == "adj-i" || c == "adj-ix") return F_ADJ_I;
  if (c == "adj-na") return F_ADJ_NA;
  if (c == "adj-no") return F_ADJ_NO;
  if (c.starts_with("adj-")) return F_ADJ_OTHER;
  if (c == "adv" || c == "adv-to") return F_ADVERB;
  if (c == "prt") return F_PARTICLE;
  if (c == "exp") return F_EXPRESSION;
  if (c == "pn") return F_PRONOUN;
  if (c == "conj") return F_CONJUNCTION;
  if (c == "int") return F_INTERJECTION;
  if (c == "ctr") return F_COUNTER;
  if (c == "suf") return F_SUFFIX;
  if (c == "pref") return F_PREFIX;
  if (c == "num") return F_NUMERIC;
  if (c == "aux" || c == "aux-v" || c == "aux-adj") return F_AUXILIARY;
  if (c == "on-mim") return F_ONOMATOPOEIA;
  if (c == "uk") return F_KANA;
  if (c == "hon") return F_HONORIFIC;
  if (c == "hum") return F_HUMBLE;
  if (c == "pol") return F_POLITE;
  if (c == "col") return F_COLLOQUIAL;
  if (c == "sl") return F_SLANG;
  if (c == "id") return F_IDIOM;
  if (c == "yoji") return F_YOJIJUKUGO;
  if (c == "abbr") return F_ABBREVIATION;
  if (c == "arch" || c == "obs") return F_ARCHAIC;
  if (c == "vulg") return F_VULGAR;
  if (c == "proverb") return F_PROVERB;
  if (c == "ksb") return F_KANSAI;
  return 0;
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z, so Japanese text passes unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits at ASCII and ideographic spaces.
std::vector<std::string_view> tokens_of(std::string_view s) {
  // The tokens are views into `s`, which must outlive them. A run of spaces gives no empty token.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    const char32_t cp = text::next_code_point(s, next);
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x3000) {
      i = next;
      continue;
    }
    std::size_t end = i;
    while (end < s.size()) {
      std::size_t after = end;
      const char32_t c = text::next_code_point(s, after);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000) break;
      // Moves only past a character known not to be a space, so the token ends on a character
      // boundary.
      end = after;
    }
    out.push_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// The first match wins: the table, then the lists without data, then EDICT's own codes, else
// unknown. `name` is the lower-cased tag without its #; `typed` keeps the # for the message to the
// user.
void add_tag(Query& q, std::string_view typed, std::string_view name) {
  if (name.empty()) return;
  for (const TagRow& row : TAGS) {
    if (row.name != name) continue;
    switch (row.special) {
      case Special::words: q.words_only = true; break;
      case Special::names: q.names_only = true; break;
      case Special::kanji: q.kanji_first = true; break;
      default:
        // Whole masks are compared: #noun #n leaves one F_NOUN, while #verb #vs keeps two masks
        // although they share a bit.
        if (std::find(q.tags.begin(), q.tags.end(), row.features) == q.tags.end()) q.tags.push_back(row.features);
    }
    return;
  }
  for (std::string_view prefix : NO_DATA_PREFIXES)
    if (name.starts_with(prefix)) {
      // A prefix is enough, so jlpt-n5 lands here through "jlpt".
      q.no_data.emplace_back(typed);
      return;
    }
  if (edict::find_code(name) != nullptr) {
    q.codes.emplace_back(name);
    return;
  }
  q.unknown.emplace_back(typed);
}

// Quotes that make a keyword exact, as pairs of opening and closing marks.
constexpr std::pair<std::string_view, std::string_view> QUOTES[] = {
    {"\"", "\""}, {"「", "」"}, {"『", "』"}, {"“", "”"}, {"'", "'"},
};

}  // namespace

Query parse_query(std::string_view keyword) {
  Query q;
  // Full-width marks as ASCII (＃, ＊, ？, ＂), and the wave dash as EDICT has it.
  const std::string normalized = kana::normalize(keyword);
  // Views into `normalized`, which has to stay unchanged until they are joined below.
  std::vector<std::string_view> rest;
  for (std::string_view token : tokens_of(normalized)) {
    // Only a leading # makes a tag: C# stays text, and a # alone is dropped.
    if (token.size() > 1 && token.front() == '#') {
      const std::string name = lower_ascii(token.substr(1));
      add_tag(q, token, name);
    } else if (token != "#") {
      rest.push_back(token);
    }
  }
  // Tags are gone before quotes are looked for, so a quoted phrase followed by #verb still counts
  // as quoted.
  std::string text = text::join(std::vector<std::string>(rest.begin(), rest.end()), " ");
  for (const auto& [open, close] : QUOTES)
    if (text.size() > open.size() + close.size() && text.starts_with(open) && text.ends_with(close)) {
      text = text::trim(text.substr(open.size(), text.size() - open.size() - close.size()));
      // Quotes around nothing but spaces leave an empty text, which is not an exact search.
      q.quoted = !text.empty();
      break;
    }
  // A quoted text skips this step, so a * or ? inside it does not turn on wildcards.
  if (!q.quoted) {
    // A question mark that ends a sentence or a longer word is punctuation (元気ですか？,
    // what?), not one character more.
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size(); ++chars) text::next_code_point(text, pos);
    // Characters are counted, not bytes: "what?" has 5 and becomes "what", "wha?" has 4 and keeps
    // its wildcard. So does "wh?t?", where the last mark is not the only one. The loop also drops
    // a ! before the mark.
    if (text.ends_with('?') && chars >= 5 && text.find_first_of("*?") == text.size() - 1)
      while (text.ends_with('?') || text.ends_with('!')) text.pop_back();
    q.wildcard = text.find_first_of("*?") != std::string::npos;
  }
  q.text = text::trim(text);
  return q;
}

// The common bit comes from the argument, not from the glosses. `code` may be empty; otherwise it
// also receives codes that have no feature bit.
std::uint64_t entry_features(std::string_view glosses, bool common,
                             const std::function<void(std::string_view)>& code) {
  std::uint64_t f = common ? F_COMMON : 0;
  edict::for_each_code(glosses, [&f, &code](std::string_view c) {
    f |= feature_of_code(c);
    if (code) code(c);
  });
  return f;
}

std::string unanswered_text(const Query& q) {
  std::vector<std::string> parts;
  if (!q.no_data.empty()) parts.push_back("この辞書には " + text::join(q.no_data, "、") + " の情報がありません");
  if (!q.unknown.empty()) parts.push_back(text::join(q.unknown, "、") + " というタグはありません");
  if (parts.empty()) return {};
  std::string out = text::join(parts, "。");
  // The ending depends on whether a text or a filter remains to search by once these tags are left
  // out.
  const bool rest = !q.text.empty() || q.filtered();
  out += rest ? "（タグを除いて検索しました）" : "。";
  return out;
}

// The whole text must match. Only the latest star is remembered, and on a mismatch it takes one
// more character. With "a*b" and "abcb", the first b matches but c does not; the star grows over b
// and c, and the last b completes the match.
bool wildcard_match(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  // Steps by a whole character, so ? stands for one kana and not for one of its bytes.
  auto step = [&text](std::size_t at) {
    std::size_t next = at;
    text::next_code_point(text, next);
    return next;
  };
  while (t < text.size()) {
    // Tested before the literal comparison, so a * in the pattern is a wildcard even where the
    // text holds a * too.
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t = step(t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star_p != std::string_view::npos) {
      p = star_p;
      t = star_t = step(star_t);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over match nothing, so "ab*" accepts "ab"; a ? left over still needs a character
  // and fails.
  return p == pattern.size();
}

}  // namespace local_dict
