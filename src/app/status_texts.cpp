/*
 * Builds the texts of the status line and the labels near it from plain values, keeping no state.
 * Words shown to the user go through quoted(), which bounds their length, and engine codes through
 * engine_label(). A warning's fixed prefix is shared by untranslated(), which adds it, and
 * warning_of(), which takes it off again.
 */
#include "app/status_texts.h"

#include "common/text.h"

#include <string_view>
#include <utility>

namespace status_text {

namespace {

const std::pair<const char*, const char*> ENGINE_LABELS[] = {
    {"google", "Google API"},
    {"deepl", "DeepL"},
    {"free", "Google翻訳（無料）"},
    {"cache", "保存済みの訳"},
};

// A pasted text is named by its start: the status line and its tooltip stay one short line.
constexpr std::size_t WORD_SHOWN = 20;

std::string quoted(const std::string& word) {
  // Length is in code points, not bytes, so a Japanese character is never cut in half. A word of
  // 20 is shown whole; one of 21 becomes its first 20 and "…".
  if (text::cp_length(word) <= WORD_SHOWN) return "「" + word + "」";
  return "「" + text::cp_cut(word, WORD_SHOWN) + "…」";
}

}  // namespace

std::string searching(const std::string& word) { return quoted(word) + "を検索中…"; }
std::string cut(std::size_t searched) { return "（長い文のため、最初の" + std::to_string(searched) + "文字だけを検索）"; }

std::string cut_first(std::size_t searched) {
  return "長い文のため、最初の" + std::to_string(searched) + "文字だけを検索。";
}
std::string cut_tip(const std::string& word, std::size_t searched) {
  return quoted(word) + "は長い文のため、最初の" + std::to_string(searched) + "文字だけを検索しました。";
}

std::string preparing() { return "辞書を準備中…"; }

std::string searching_while_preparing(const std::string& word) { return searching(word) + "（辞書を準備中）"; }

std::string searching_while_names(const std::string& word) { return searching(word) + "（人名辞書を準備中）"; }
std::string loading_more() { return "続きの見出しを取得中…"; }
std::string translating() { return "英語部分を翻訳中…"; }
std::string no_more() { return "これ以上の見出しはありません。"; }

std::string count(const std::string& word, std::size_t n, const std::string& last_engine) {
  std::string out = quoted(word) + std::to_string(n) + "件";
  // A code without a label leaves the brackets out. A word 猫 with 3 entries and "deepl" gives
  // 「猫」3件（DeepL）.
  if (const std::string label = engine_label(last_engine); !label.empty()) out += "（" + label + "）";
  return out;
}

constexpr std::string_view UNTRANSLATED = "⚠ 一部未翻訳: ";

std::string untranslated(const std::string& warning) { return std::string(UNTRANSLATED) + warning; }

std::optional<std::string> warning_of(const std::string& status) {
  // The prefix counts only at the very start; a status with other text before it gives nothing.
  if (!status.starts_with(UNTRANSLATED)) return std::nullopt;
  return status.substr(UNTRANSLATED.size());
}

std::string untranslated_brief(const std::string& warning) {
  // The HTTP client's words for a connection that was never made or never answered.
  static const char* const UNREACHED[] = {"connect", "resolve", "timed out", "timeout", "proxy", "network", "unreachable"};
  const std::string lower = text::to_lower(warning);
  // The list must stay in lower case, as it is matched against the lowered warning. Parts of words
  // match: "Connection refused" is found by "connect".
  for (const char* word : UNREACHED)
    if (lower.find(word) != std::string::npos) return "⚠ 一部未翻訳: 翻訳サービスに接続できないため、英語のまま表示しています";
  return "⚠ 一部未翻訳: 翻訳サービスが訳を返さなかったため、英語のまま表示しています";
}

std::string error(const std::string& description) {
  return "エラー: " + description + "（詳細は velmori_uk_error.log）";
}

std::string no_home() { return "ホームフォルダが見つからないため、設定・翻訳・エラーログを保存しません。"; }

// Gives an empty text for a code that is not in the table, the empty code included.
std::string engine_label(const std::string& last_engine) {
  for (const auto& [code, label] : ENGINE_LABELS) {
    if (last_engine == code) return label;
  }
  return {};
}

std::string count_label(std::size_t n, bool done) {
  // No entries means no label, even when the search is done.
  if (n == 0) return {};
  std::string out = std::to_string(n) + "件表示中";
  if (done) out += "（これで全部です）";
  return out;
}

std::string searched_as(const std::string& ukrainian, const std::string& english, bool from_cache) {
  return "«" + ukrainian + "» → " + english + (from_cache ? "（保存済みの訳から）" : "");
}

// A reason is cut at its first ": ", so "Request failed: some.host" leaves "Request failed".
// Without that mark find() gives npos and the whole reason stays.
std::string not_searched(const std::string& ukrainian, const std::string& reason) {
  // The engines' messages name the host after ": "; the line keeps what the user can act on.
  const std::string said = reason.substr(0, reason.find(": "));
  return "«" + ukrainian + "» を英語に訳せませんでした（" + said + "）。保存済みの訳にもありません。";
}

}  // namespace status_text
