/*
 * Turns a request into the two-line record and back, and turns command-line arguments into the
 * same kind of request. A sender calls encode; a receiver gathers bytes until complete says both
 * line breaks are there, then calls decode, which gives nothing at the first check that fails.
 * Both directions use the KINDS table, and decode and parse_arguments share one rule for words, so
 * a word accepted on the command line also passes on arrival.
 */
#include "app/instance_message.h"

#include "common/text.h"

#include <algorithm>
#include <array>

namespace instance {

namespace {

constexpr std::string_view HEADER = "velmori_uk 1 ";

constexpr std::array<std::pair<Kind, std::string_view>, 4> KINDS{
    {{Kind::show, "show"}, {Kind::search, "search"}, {Kind::popup, "popup"}, {Kind::selection, "selection"}}};

std::string_view kind_name(Kind kind) {
  for (const auto& [k, name] : KINDS) {
    if (k == kind) return name;
  }
  return "show";
}

// The other two kinds must arrive with an empty word; decode relies on this to refuse a mismatch
// in either direction.
bool takes_word(Kind kind) { return kind == Kind::search || kind == Kind::popup; }

// A word as it may travel: valid UTF-8 within the bound, no control characters.
bool acceptable_word(std::string_view word) {
  // The encoding is checked first, so the loop below steps through valid UTF-8 only.
  if (!text::is_valid_utf8(word) || text::cp_length(word) > MAX_WORD_CHARS) return false;
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t c = text::next_code_point(word, pos);
    // The line break is 0x0A and so refused here: a word that passes cannot add a third line to
    // the record.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
  }
  return true;
}

}  // namespace

std::string encode(const Message& message) {
  return std::string(HEADER) + std::string(kind_name(message.kind)) + "\n" + message.word + "\n";
}

// More than two breaks also count as complete, so a reader stops waiting for an overlong record
// and decode can refuse it.
bool complete(std::string_view bytes) { return std::count(bytes.begin(), bytes.end(), '\n') >= 2; }

std::optional<Message> decode(std::string_view bytes) {
  if (bytes.size() > MAX_MESSAGE_BYTES || !bytes.starts_with(HEADER)) return std::nullopt;
  const std::size_t first = bytes.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = bytes.find('\n', first + 1);
  // Exactly two lines: nothing after the word's line break.
  if (second == std::string_view::npos || second + 1 != bytes.size()) return std::nullopt;
  // For "velmori_uk 1 popup\n猫\n" the header is 13 bytes and the first break is at 18, so the kind
  // is the 5 bytes "popup" and the word the 3 bytes from 19 to the second break at 22. The header
  // holds no line break, so the subtraction cannot go below zero.
  const std::string_view kind = bytes.substr(HEADER.size(), first - HEADER.size());
  const std::string_view word = bytes.substr(first + 1, second - first - 1);
  for (const auto& [k, name] : KINDS) {
    if (name != kind) continue;
    if (!acceptable_word(word)) return std::nullopt;
    const std::string trimmed = text::trim(std::string(word));
    // True in both bad cases: a search or popup with a blank word, and a show or selection that
    // carries one.
    if (takes_word(k) == trimmed.empty()) return std::nullopt;
    return Message{k, trimmed};
  }
  return std::nullopt;
}

Arguments parse_arguments(const std::vector<std::string>& args) {
  Arguments parsed;
  const auto word_message = [&](Kind kind, const std::string& word) {
    const std::string trimmed = text::trim(word);
    if (trimmed.empty() || !acceptable_word(trimmed)) {
      parsed.error = "検索する単語が正しくありません";
    } else {
      parsed.message = Message{kind, trimmed};
    }
    return parsed;
  };
  if (args.empty()) {
    parsed.message = Message{Kind::show, ""};
    return parsed;
  }
  if (args[0] == "--selection" && args.size() == 1) {
    parsed.message = Message{Kind::selection, ""};
    return parsed;
  }
  if (args[0] == "--popup" && args.size() == 2) return word_message(Kind::popup, args[1]);
  // A word that starts with a dash is given after "--".
  if (args[0] == "--" && args.size() == 2) return word_message(Kind::search, args[1]);
  // An empty argument gets this far and is refused as a blank word; a lone option such as
  // "--popup" falls through to the usage text.
  if (args.size() == 1 && !args[0].starts_with("-")) return word_message(Kind::search, args[0]);
  parsed.error = USAGE;
  return parsed;
}

}  // namespace instance
