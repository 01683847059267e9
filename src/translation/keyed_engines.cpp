// The two engines that need the user's API key.
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "translation/html_entities.h"
#include "translation/translator.h"

#include <nlohmann/json.hpp>

namespace {

constexpr double KEYED_TIMEOUT = 40.0;
constexpr std::size_t ERROR_BODY_CUT = 200;

const char* const DEEPL_CONTEXT =
    "English glosses and example sentences from a Japanese-English dictionary";

VelmoriError shape_error(const char* engine) {
  return VelmoriError("ResponseError", std::string("unexpected answer from ") + engine);
}

// The `member` strings of the objects in `array`, in order.
std::vector<std::string> member_strings(const nlohmann::ordered_json& array, const char* member,
                                        const char* engine) {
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

std::vector<std::string> Translator::_google_api(const std::vector<std::string>& batch) {
  Fields form;
  form.reserve(batch.size() + 3);
  for (const std::string& t : batch) form.emplace_back("q", t);
  form.emplace_back("source", "en");
  form.emplace_back("target", "uk");
  form.emplace_back("format", "text");

  HttpResponse response;
  try {
    response = _session->post(_config.google_origin + "/language/translate/v2",
                              {{"key", google_key}}, form, {}, _timeout(KEYED_TIMEOUT));
  } catch (const HttpError& e) {
    throw TranslationError("Google API に接続できません: " + _redact(e.what()));
  }

  if (response.status != 200) {
    const std::string body = response.text();
    std::string message;
    bool found = false;
    const auto data = nlohmann::ordered_json::parse(body, nullptr, false);
    if (data.is_object()) {
      auto error = data.find("error");
      if (error != data.end() && error->is_object()) {
        auto m = error->find("message");
        if (m != error->end() && m->is_string()) {
          message = m->get<std::string>();
          found = true;
        }
      }
    }
    if (!found) message = text::cp_cut(body, ERROR_BODY_CUT);

    std::string hint;
    if (response.status == 400 && text::to_lower(message).find("key") != std::string::npos)
      hint = "（APIキーが正しくありません）";
    else if (response.status == 403)
      hint = "（Cloud Translation API が有効になっていないか、請求先アカウントが未設定です）";
    else if (response.status == 429)
      hint = "（Google API の利用上限に達しました）";
    throw TranslationError("Google API エラー " + std::to_string(response.status) + hint + ": " +
                           _redact(message));
  }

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

std::vector<std::string> Translator::_deepl(const std::vector<std::string>& batch) {
  const bool free_plan = deepl_key.ends_with(":fx");
  const std::string& origin = free_plan ? _config.deepl_free_origin : _config.deepl_origin;

  Fields form;
  form.reserve(batch.size() + 3);
  for (const std::string& t : batch) form.emplace_back("text", t);
  form.emplace_back("source_lang", "EN");
  form.emplace_back("target_lang", "UK");
  form.emplace_back("context", DEEPL_CONTEXT);

  HttpResponse response;
  try {
    response = _session->post(origin + "/v2/translate", {}, form,
                              {{"Authorization", "DeepL-Auth-Key " + deepl_key}},
                              _timeout(KEYED_TIMEOUT));
  } catch (const HttpError& e) {
    throw TranslationError("DeepL に接続できません: " + _redact(e.what()));
  }

  if (response.status != 200) {
    std::string hint;
    if (response.status == 403)
      hint = "（APIキーが正しくありません）";
    else if (response.status == 456)
      hint = "（今月の文字数上限に達しました）";
    else if (response.status == 429)
      hint = "（短時間に使いすぎました）";
    throw TranslationError("DeepL エラー " + std::to_string(response.status) + hint);
  }

  const nlohmann::ordered_json data = response.json();
  if (!data.is_object()) throw shape_error("DeepL");
  auto translations = data.find("translations");
  if (translations == data.end()) throw shape_error("DeepL");
  return member_strings(*translations, "text", "DeepL");
}
