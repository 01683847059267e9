#pragma once

#include "common/errors.h"
#include "keep/word_list.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SafeSession;

// A failure of AnkiConnect. kind(): "AnkiDown" (no answer: Anki not running, the
// connection refused or timed out), "AnkiError" (Anki answered with an error, or with
// something that is no answer of AnkiConnect), "AnkiAddress" (an address that is refused).
class AnkiError : public VelmoriError {
 public:
  using VelmoriError::VelmoriError;
  bool down() const { return kind() == "AnkiDown"; }
};

struct AnkiNote {
  std::string deck;
  std::string model;
  std::vector<std::pair<std::string, std::string>> fields;  // in the note type's order
  std::vector<std::string> tags;
};

// The client of Anki's AnkiConnect add-on (API version 6): JSON over HTTP to one address,
// nowhere else. Each call is one POST; a redirect is refused, never followed.
class AnkiConnect {
 public:
  static constexpr const char* DEFAULT_ADDRESS = "http://127.0.0.1:8765";
  static constexpr int VERSION = 6;
  static constexpr std::chrono::milliseconds TIMEOUT{10000};
  // Anki's own text of an error is shown in the status line: cut to this many characters.
  static constexpr std::size_t MAX_MESSAGE = 300;
  // deckNames and modelNames give at most this many names, each cut to MAX_NAME characters.
  static constexpr std::size_t MAX_NAMES = 1000;
  static constexpr std::size_t MAX_NAME = 200;

  // Throws AnkiError("AnkiAddress") for an address anki_address() refuses.
  explicit AnkiConnect(const std::string& address, std::chrono::milliseconds timeout = TIMEOUT);
  ~AnkiConnect();

  // Sorted as Anki gives them; `cut` (when given) tells whether names were left out.
  std::vector<std::string> deck_names(bool* cut = nullptr);
  std::vector<std::string> model_names(bool* cut = nullptr);
  std::vector<std::string> model_field_names(const std::string& model);
  // False when Anki would refuse the note, a duplicate above all.
  bool can_add(const AnkiNote& note);
  // The new note's id.
  long long add_note(const AnkiNote& note);

  // One action: its result, or AnkiError.
  nlohmann::json invoke(const std::string& action, nlohmann::json params = nlohmann::json::object());

  const std::string& address() const { return _address; }

 private:
  std::string _address;
  std::chrono::milliseconds _timeout;
  std::unique_ptr<SafeSession> _session;
};

// The address as it is sent to, "http://host:port/": http or https, a host, an optional
// port, nothing else (no user, no path, no query). Nothing for anything else.
std::optional<std::string> anki_address(const std::string& configured);

// A kept word as a note: the headword and its reading in the first field, the Ukrainian
// glosses (and the English of each, when asked) in the second, as HTML-escaped text.
AnkiNote note_of(const KeptWord& word, const std::string& deck, const std::string& model,
                 const std::vector<std::string>& field_names, bool with_english, const std::string& tag);

// The result of an AnkiConnect answer body, or AnkiError: not JSON, nested deeper than
// jsonutil::MAX_DEPTH, not of AnkiConnect's shape, or Anki's error (one line, cut short).
nlohmann::json anki_result(std::string_view body);
// A result that is a list of names (deckNames, modelNames): at most AnkiConnect::MAX_NAMES,
// each cut to AnkiConnect::MAX_NAME characters; `cut` (when given) says names were left out.
std::vector<std::string> anki_names(const nlohmann::json& result, bool* cut = nullptr);

// A server's text for the status line: one line (control characters as spaces), at most
// `max_code_points` characters, "…" where it was cut.
std::string plain_message(std::string_view text, std::size_t max_code_points = AnkiConnect::MAX_MESSAGE);

// <, >, & and " as entities, line breaks as <br>: Anki's fields are HTML.
std::string anki_html(const std::string& text);
