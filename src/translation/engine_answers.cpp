/*
 * Turns the answer bodies of three translation engines into plain strings, and Google's error
 * bodies into a message and a hint. The success parsers check the shape at each step before they
 * read a value, and throw on a mismatch instead of giving a partial result. The two keyed parsers
 * share member_strings, which keeps the order of the array, so a caller can pair result i with
 * text i. The error helpers are lenient: they fall back to the raw body or to an empty hint.
 */
#include "translation/engine_answers.h"

#include "common/errors.h"
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "translation/hide_secret.h"
#include "translation/html_entities.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::size_t ERROR_BODY_CUT = 200;

VelmoriError shape_error(const char* engine) {
  return VelmoriError("ResponseError", std::string("unexpected answer from ") + engine);
}

// The `member` strings of the objects in `array`, in order.
std::vector<std::string> member_strings(const nlohmann::ordered_json& array, const char* member,
                                        const char* engine) {
  // One bad element fails the whole array: leaving it out would shift the later results onto the
  // wrong texts.
  if (!array.is_array()) throw shape_error(engine);
  std::vector<std::string> out;
  out.reserve(array.size());
  for (const auto& item : array) {
    if (!item.is_object()) throw shape_error(engine);
    auto it = item.find(member);
    if (it == item.end() || !it->is_string()) throw shape_error(engine);
    out.push_back(it->get<std::string>());
  }
  return out;
}

}  // namespace

std::string free_answer(const HttpResponse& response) {
  const nlohmann::ordered_json data = response.json();
  auto error = [] {
    return VelmoriError("ResponseError", "unexpected answer from the keyless translation endpoint");
  };
  // The order of the checks matters: data[0] on a const array needs an element to be there.
  if (!data.is_array() || data.empty() || !data[0].is_array()) throw error();
  std::string out;
  for (const auto& segment : data[0]) {
    if (segment.is_null() || (segment.is_array() && segment.empty())) continue;
    if (!segment.is_array()) throw error();
    const auto& piece = segment[0];
    // A segment without text adds nothing: pieces "Good ", null and "day" give "Good day".
    if (piece.is_null()) continue;
    if (!piece.is_string()) throw error();
    out += piece.get_ref<const std::string&>();
  }
  return out;
}

std::vector<std::string> google_answer(const HttpResponse& response) {
  const nlohmann::ordered_json data = response.json();
  if (!data.is_object()) throw shape_error("Google Cloud Translation");
  auto inner = data.find("data");
  if (inner == data.end() || !inner->is_object()) throw shape_error("Google Cloud Translation");
  auto translations = inner->find("translations");
  if (translations == inner->end()) throw shape_error("Google Cloud Translation");
  std::vector<std::string> results =
      member_strings(*translations, "translatedText", "Google Cloud Translation");
  // format=text still comes back with character references such as &#39; and &amp;.
  for (std::string& r : results) r = html::unescape(r);
  return results;
}

std::string google_error_message(const std::string& body_text, const std::string& key) {
  // With `false` the parser reports bad JSON as a discarded value instead of throwing. That value
  // is no object, so the raw body is used.
  const auto data = nlohmann::ordered_json::parse(body_text, nullptr, false);
  if (data.is_object()) {
    auto error = data.find("error");
    if (error != data.end() && error->is_object()) {
      auto m = error->find("message");
      if (m != error->end() && m->is_string()) return hide_secret(m->get_ref<const std::string&>(), key);
    }
  }
  // Hidden first: a cut through an echoed key would leave part of it.
  return hide_secret(body_text, key, ERROR_BODY_CUT);
}

std::string google_error_hint(long status, const std::string& message) {
  // Status 400 alone does not point at the key, so the message must mention it too, in any letter
  // case.
  if (status == 400 && text::to_lower(message).find("key") != std::string::npos)
    return "（APIキーが正しくありません）";
  if (status == 403) return "（Cloud Translation API が有効になっていないか、請求先アカウントが未設定です）";
  if (status == 429) return "（Google API の利用上限に達しました）";
  return "";
}

std::vector<std::string> deepl_answer(const HttpResponse& response) {
  const nlohmann::ordered_json data = response.json();
  if (!data.is_object()) throw shape_error("DeepL");
  auto translations = data.find("translations");
  if (translations == data.end()) throw shape_error("DeepL");
  return member_strings(*translations, "text", "DeepL");
}
