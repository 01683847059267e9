// The two engines that need the user's API key.
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "translation/engine_answers.h"
#include "translation/translator.h"

namespace {

constexpr double KEYED_TIMEOUT = 40.0;

const char* const DEEPL_CONTEXT =
    "English glosses and example sentences from a Japanese-English dictionary";

}  // namespace

// Sends the batch as repeated `q` fields. The caller pairs result i with text i, so the fields
// keep the order of the batch. A TranslationError from here lets translate_many try its next
// engine, while a shape error from google_answer ends the whole call.
std::vector<std::string> Translator::_google_api(const std::vector<std::string>& batch) {
  Fields form;
  form.reserve(batch.size() + 3);
  for (const std::string& t : batch) form.emplace_back("q", t);
  form.emplace_back("source", _source_lang());
  form.emplace_back("target", _target_lang());
  form.emplace_back("format", "text");

  HttpResponse response;
  try {
    response = _session->post(_config.google_origin + "/language/translate/v2",
                              {{"key", google_key}}, form, {}, _timeout(KEYED_TIMEOUT));
  } catch (const HttpError& e) {
    // The key travels in the query, so an error text that quotes the URL would carry it.
    throw TranslationError("Google API に接続できません: " + _redact(e.what(), google_key));
  }

  if (response.status != 200) {
    // The key is already hidden in this message, so it can go into the error as it is.
    const std::string message = google_error_message(response.text(), google_key);
    throw TranslationError("Google API エラー " + std::to_string(response.status) +
                           google_error_hint(response.status, message) + ": " + message);
  }
  return google_answer(response);
}

std::vector<std::string> Translator::_deepl(const std::vector<std::string>& batch) {
  // DeepL marks the keys of its free plan with this ending, and they work only on the free plan's
  // own host.
  const bool free_plan = deepl_key.ends_with(":fx");
  const std::string& origin = free_plan ? _config.deepl_free_origin : _config.deepl_origin;

  Fields form;
  form.reserve(batch.size() + 3);
  for (const std::string& t : batch) form.emplace_back("text", t);
  // to_english sets _reverse while it runs. The target names a regional variant of English, the
  // source does not.
  form.emplace_back("source_lang", _reverse ? "UK" : "EN");
  form.emplace_back("target_lang", _reverse ? "EN-US" : "UK");
  form.emplace_back("context", DEEPL_CONTEXT);

  HttpResponse response;
  try {
    response = _session->post(origin + "/v2/translate", {}, form,
                              {{"Authorization", "DeepL-Auth-Key " + deepl_key}},
                              _timeout(KEYED_TIMEOUT));
  } catch (const HttpError& e) {
    throw TranslationError("DeepL に接続できません: " + _redact(e.what(), deepl_key));
  }

  if (response.status != 200) {
    std::string hint;
    if (response.status == 403)
      hint = "（APIキーが正しくありません）";
    else if (response.status == 456)
      hint = "（今月の文字数上限に達しました）";
    else if (response.status == 429)
      hint = "（短時間に使いすぎました）";
    // Only the status and the hint are reported; the body is not quoted.
    throw TranslationError("DeepL エラー " + std::to_string(response.status) + hint);
  }

  return deepl_answer(response);
}
