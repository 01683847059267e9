/*
 * Talks to AnkiConnect and builds the notes sent to it. An address passes anki_address once, in
 * the constructor; after that each action goes through invoke, which posts the request and leaves
 * the answer body to anki_result. The public calls then check the shape of that result, so a
 * surprising answer ends as an AnkiError and not as a JSON exception. note_of takes the field
 * names from model_field_names, and its note goes to can_add and add_note.
 */
#include "anki/anki_connect.h"

#include "common/json_util.h"
#include "common/text.h"
#include "dictionary/safe_session.h"

#include <algorithm>
#include <cctype>

namespace {

using Json = nlohmann::json;

// 8 * 2^20 = 8388608 bytes, set on the session as its largest answer body.
constexpr std::size_t MAX_ANSWER = 8u << 20;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 0x7F can be as plain char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A bracketed host may hold only hex digits, colons and dots, so the first other character must be
// the closing bracket at the very end: in "[::1]" it is found at 4, which is size - 1. "[]" fails
// on its size.
bool valid_host(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

// `cut` turns true only when an item beyond the limit is met: with a limit of 1000, exactly 1000
// names leave it false and the 1001st sets it. One item that isn't a string fails the whole list,
// but items after the stop aren't looked at.
std::vector<std::string> string_list(const Json& result, std::size_t max_items = SIZE_MAX, bool* cut = nullptr) {
  if (!result.is_array()) throw AnkiError("AnkiError", "unexpected answer");
  if (cut) *cut = false;
  std::vector<std::string> out;
  for (const Json& item : result) {
    if (!item.is_string()) throw AnkiError("AnkiError", "unexpected answer");
    if (out.size() == max_items) {
      if (cut) *cut = true;
      break;
    }
    // Without a limit the names stay whole: they're field names, which note_json sends back as
    // keys, and a shortened key would match no field.
    out.push_back(max_items == SIZE_MAX ? item.get<std::string>()
                                        : text::cp_cut(item.get_ref<const std::string&>(), AnkiConnect::MAX_NAME));
  }
  return out;
}

// Fields are keyed by name, so their order is lost here and a repeated name keeps its last value.
// With allowDuplicate false, Anki turns down a note it already has, which can_add relies on.
Json note_json(const AnkiNote& note) {
  Json fields = Json::object();
  for (const auto& [name, value] : note.fields) fields[name] = value;
  return {{"deckName", note.deck},
          {"modelName", note.model},
          {"fields", fields},
          {"tags", note.tags},
          {"options", {{"allowDuplicate", false}}}};
}

}  // namespace

std::optional<std::string> anki_address(const std::string& configured) {
  const std::string lowered = lower(configured);
  std::string scheme;
  for (const char* s : {"http://", "https://"}) {
    if (lowered.starts_with(s)) scheme = s;
  }
  if (scheme.empty()) return std::nullopt;
  std::string rest = configured.substr(scheme.size());
  // Only one slash is dropped; a second one is caught by the next check as the start of a path.
  if (rest.ends_with("/")) rest.pop_back();
  if (rest.empty() || rest.find_first_of("/?#@\\ \t\r\n") != std::string::npos) return std::nullopt;
  std::string host = rest;
  std::string port;
  const std::size_t colon = rest.rfind(':');
  // A colon with a bracket after it belongs to an IPv6 host: "[::1]" has no port, while
  // "[::1]:8765" splits at its last colon.
  if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // The length and digit tests must come before std::stoi, which throws on text that isn't a
    // number or doesn't fit an int.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
      return std::nullopt;
  }
  if (!valid_host(host)) return std::nullopt;
  return scheme + lower(host) + (port.empty() ? "" : ":" + port) + "/";
}

AnkiConnect::AnkiConnect(const std::string& address, std::chrono::milliseconds timeout)
    : _timeout(timeout), _session(std::make_unique<SafeSession>()) {
  const auto checked = anki_address(address);
  if (!checked) throw AnkiError("AnkiAddress", "AnkiConnect address refused: " + address);
  _address = *checked;
  _session->set_max_body(MAX_ANSWER);
}

AnkiConnect::~AnkiConnect() = default;

// Transport failures become AnkiErrors here: no connection or a timeout gives "AnkiDown", so
// down() is true, and other HTTP failures give "AnkiError".
Json AnkiConnect::invoke(const std::string& action, Json params) {
  const Json request = {{"action", action}, {"version", VERSION}, {"params", std::move(params)}};
  HttpResponse response;
  try {
    response = _session->post_once(_address, request.dump(), {{"Content-Type", "application/json"}}, _timeout);
  } catch (const HttpError& e) {
    if (e.kind() == "ConnectionError" || e.kind() == "Timeout") throw AnkiError("AnkiDown", e.what());
    throw AnkiError("AnkiError", e.what());
  }
  // Tested before the general status check, so that a redirect is reported as a problem of the
  // address.
  if (response.status >= 300 && response.status < 400)
    throw AnkiError("AnkiAddress", "redirect from " + _address + " refused");
  if (response.status != 200) throw AnkiError("AnkiError", "HTTP status " + std::to_string(response.status));
  return anki_result(response.body);
}

Json anki_result(std::string_view body) {
  // Refused beyond a fixed depth before any recursive code (copy, dump, destroy) sees it.
  if (!jsonutil::depth_within(body)) throw AnkiError("AnkiError", "answer nested too deeply");
  Json answer = jsonutil::parse_plain_or_discarded(std::string(body));
  if (answer.is_discarded()) throw AnkiError("AnkiError", "answer is not JSON");
  if (!answer.is_object() || !answer.contains("result") || !answer.contains("error"))
    throw AnkiError("AnkiError", "unexpected answer");
  // Both keys are present by now. A null error means success, even when the result is null too.
  const Json& error = answer["error"];
  if (!error.is_null()) {
    throw AnkiError("AnkiError", plain_message(error.is_string() ? error.get_ref<const std::string&>()
                                                                 : jsonutil::dump_line(nlohmann::ordered_json(error))));
  }
  // The result is a part of `answer`, so without std::move it would be copied.
  return std::move(answer["result"]);
}

std::vector<std::string> anki_names(const Json& result, bool* cut) {
  return string_list(result, AnkiConnect::MAX_NAMES, cut);
}

std::vector<std::string> AnkiConnect::deck_names(bool* cut) { return anki_names(invoke("deckNames"), cut); }

std::vector<std::string> AnkiConnect::model_names(bool* cut) { return anki_names(invoke("modelNames"), cut); }

// Replacing single bytes is sound in UTF-8, where bytes of multi-byte characters are all 0x80 or
// above. The "…" is added after the cut, so a long text ends up one character over
// max_code_points.
std::string plain_message(std::string_view text, std::size_t max_code_points) {
  std::string line = text::is_valid_utf8(text) ? std::string(text) : std::string("(not UTF-8)");
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  std::string cut = text::cp_cut(line, max_code_points);
  if (cut.size() < line.size()) cut += "…";
  return cut;
}

std::vector<std::string> AnkiConnect::model_field_names(const std::string& model) {
  return string_list(invoke("modelFieldNames", {{"modelName", model}}));
}

// One note is sent, so the answer must be an array of exactly one boolean.
bool AnkiConnect::can_add(const AnkiNote& note) {
  const Json result = invoke("canAddNotes", {{"notes", Json::array({note_json(note)})}});
  if (!result.is_array() || result.size() != 1 || !result[0].is_boolean())
    throw AnkiError("AnkiError", "unexpected answer");
  return result[0].get<bool>();
}

// A null or otherwise non-integer result throws, so a returned id always came from the answer.
long long AnkiConnect::add_note(const AnkiNote& note) {
  const Json result = invoke("addNote", {{"note", note_json(note)}});
  if (!result.is_number_integer()) throw AnkiError("AnkiError", "unexpected answer");
  return result.get<long long>();
}

std::string anki_html(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\r':
        // Skips the second half of "\r\n", so the pair gives one <br> and not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

// With English asked for, the glosses "кіт" and "кішка" and the single English "cat" give "1. кіт
// [cat]<br>2. кішка". The English list may be shorter than the Ukrainian one or have empty items;
// those glosses go without brackets.
AnkiNote note_of(const KeptWord& word, const std::string& deck, const std::string& model,
                 const std::vector<std::string>& field_names, bool with_english, const std::string& tag) {
  if (field_names.size() < 2) throw AnkiError("AnkiError", "the note type has fewer than two fields");
  std::string front = anki_html(word.headword);
  // A word written in kana can have a reading equal to its headword, which would show twice.
  if (!word.reading.empty() && word.reading != word.headword) front += "<br>" + anki_html(word.reading);
  std::string back;
  for (std::size_t i = 0; i < word.uk.size(); ++i) {
    if (i) back += "<br>";
    back += std::to_string(i + 1) + ". " + anki_html(word.uk[i]);
    if (with_english && i < word.en.size() && !word.en[i].empty()) back += " [" + anki_html(word.en[i]) + "]";
  }
  AnkiNote note{deck, model, {{field_names[0], front}, {field_names[1], back}}, {tag}};
  // The remaining fields are sent empty, so the note names every field given.
  for (std::size_t i = 2; i < field_names.size(); ++i) note.fields.emplace_back(field_names[i], "");
  return note;
}
