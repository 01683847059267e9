#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a second start of the program hands to the running one: one short record on the local
// socket, checked on arrival like any input from outside.
//
//   velmori_uk 1 KIND\n        KIND: show, search, popup or selection
//   WORD\n                     UTF-8, no control characters; empty for show and selection
namespace instance {

enum class Kind { show, search, popup, selection };

struct Message {
  Kind kind = Kind::show;
  std::string word;
  bool operator==(const Message&) const = default;
};

// A record is never longer: a word is at most a pasted text's 4,000 characters.
constexpr std::size_t MAX_WORD_CHARS = 4000;
constexpr std::size_t MAX_MESSAGE_BYTES = 4 * MAX_WORD_CHARS + 64;

std::string encode(const Message& message);
// Nothing for a record that is not whole and well-formed.
std::optional<Message> decode(std::string_view bytes);
// A record ends with its second line break; more bytes after it are refused.
bool complete(std::string_view bytes);

// The command line after the program's name: nothing (show), WORD, --popup WORD or
// --selection. `error` says what was wrong otherwise.
struct Arguments {
  std::optional<Message> message;
  std::string error;
};
Arguments parse_arguments(const std::vector<std::string>& args);

const char* const USAGE =
    "使い方: velmori_uk [単語] | --popup 単語 | --selection";

}  // namespace instance
