#include "local_dictionary/pages.h"

#include "common/text.h"
#include "local_dictionary/edict_parser.h"

namespace local_dict {

namespace {

nlohmann::json strings(const auto& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& item : items) out.push_back(std::string(item));
  return out;
}

void escape_html(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

nlohmann::json entry_json(const EntryStore& store, std::uint32_t entry, const std::string& slug) {
  nlohmann::json japanese = nlohmann::json::array();
  for (std::uint32_t id : store.lines_of(entry)) {
    const Line& line = store.line(id);
    nlohmann::json form = nlohmann::json::object();
    const std::string_view written = store.written(line);
    if (!written.empty()) form["word"] = std::string(written);
    form["reading"] = std::string(store.kana(line));
    if (std::find(japanese.begin(), japanese.end(), form) == japanese.end()) japanese.push_back(std::move(form));
  }
  nlohmann::json senses = nlohmann::json::array();
  for (const edict::Sense& sense : edict::parse_senses(store.glosses(store.head(entry)))) {
    senses.push_back({
        {"english_definitions", strings(sense.glosses)},
        {"parts_of_speech", strings(sense.parts_of_speech)},
        {"links", nlohmann::json::array()},
        {"tags", strings(sense.tags)},
        {"restrictions", nlohmann::json::array()},
        {"see_also", strings(sense.see_also)},
        {"antonyms", nlohmann::json::array()},
        {"source", nlohmann::json::array()},
        {"info", nlohmann::json::array()},
    });
  }
  return {
      {"slug", slug},
      {"is_common", store.common(entry)},
      {"tags", nlohmann::json::array()},
      {"jlpt", nlohmann::json::array()},
      {"japanese", std::move(japanese)},
      {"senses", std::move(senses)},
      {"attribution", {{"jmdict", true}, {"jmnedict", false}, {"dbpedia", false}}},
  };
}

std::string search_page_html(const EntryStore& store, std::string_view keyword, int page,
                             const std::vector<std::uint32_t>& entries) {
  const std::string word = text::sanitize_utf8(keyword);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  escape_html(word, out);
  out += "</title>\n</head>\n<body>\n<h1>";
  escape_html(word, out);
  out += "</h1>\n<p>EDICT, page " + std::to_string(page) + "</p>\n<ol>\n";
  for (std::uint32_t e : entries) {
    const Line& head = store.head(e);
    out += "<li><span lang=\"ja\">";
    escape_html(store.headword(e), out);
    if (!store.written(head).empty()) {
      out += "【";
      escape_html(store.kana(head), out);
      out += "】";
    }
    out += "</span>";
    const auto senses = edict::parse_senses(store.glosses(head));
    if (!senses.empty() && !senses.front().glosses.empty()) {
      out += " ";
      escape_html(senses.front().glosses.front(), out);
    }
    out += "</li>\n";
  }
  out += "</ol>\n</body>\n</html>\n";
  return out;
}

}  // namespace local_dict
