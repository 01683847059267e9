#include "keep/word_list.h"

#include "common/json_util.h"
#include "common/text.h"
#include "keep/kept_file.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

const char* const GLOSS_SEPARATOR = "; ";

bool string_list(const Json& item, const char* name) {
  if (!item.contains(name)) return true;
  const Json& list = item[name];
  if (!list.is_array()) return false;
  for (const Json& gloss : list) {
    if (!gloss.is_string()) return false;
  }
  return true;
}

bool optional_string(const Json& item, const char* name) { return !item.contains(name) || item[name].is_string(); }

bool valid_item(const Json& item) {
  return item.is_object() && item.contains("headword") && item["headword"].is_string() &&
         optional_string(item, "reading") && optional_string(item, "added") && string_list(item, "uk") &&
         string_list(item, "en") && (!item.contains("waiting") || item["waiting"].is_boolean());
}

std::vector<std::string> strings(const Json& item, const char* name) {
  std::vector<std::string> out;
  if (item.contains(name)) {
    for (const Json& s : item[name]) out.push_back(s.get<std::string>());
  }
  return out;
}

std::string member(const Json& item, const char* name) {
  return item.contains(name) ? item[name].get<std::string>() : std::string();
}

bool same_word(const Json& item, const std::string& headword, const std::string& reading) {
  return member(item, "headword") == headword && member(item, "reading") == reading;
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Tabs and line breaks become spaces, so a field stays one field.
std::string one_line(const std::string& text) {
  static const std::string BREAKS[] = {"\t", "\r", "\n", "\u0085", "\u2028", "\u2029"};
  std::string out = text;
  for (const std::string& brk : BREAKS) {
    for (auto at = out.find(brk); at != std::string::npos; at = out.find(brk, at + 1)) out.replace(at, brk.size(), " ");
  }
  return out;
}

std::string csv_field(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The Ukrainian glosses there are: a sense not translated yet leaves no empty gloss.
std::string ukrainian(const KeptWord& word) {
  std::vector<std::string> glosses;
  for (const std::string& gloss : word.uk)
    if (!text::trim(gloss).empty()) glosses.push_back(gloss);
  return text::join(glosses, GLOSS_SEPARATOR);
}

}  // namespace

WordList::WordList(std::string path, std::function<std::string()> today)
    : _path(std::move(path)), _today(std::move(today)) {}

std::string WordList::local_date() { return keep::local_time("%Y-%m-%d"); }

Json WordList::_read() {
  if (_path.empty()) return _memory;
  const keep::FileText file = keep::read_kept(_path, MAX_BYTES);
  if (!file.exists) return Json::array();
  if (file.readable) {
    Json parsed = jsonutil::parse_or_discarded(file.text);
    if (parsed.is_object() && parsed.contains("words") && parsed["words"].is_array() &&
        parsed["words"].size() <= MAX_WORDS) {
      Json& items = parsed["words"];
      bool good = true;
      for (const Json& item : items) good = good && valid_item(item);
      if (good) return std::move(items);
    }
  }
  const std::string aside = keep::set_aside(_path);
  _notice = aside.empty() ? "単語帳のファイルが読めないため、空の単語帳で始めました。"
                          : "単語帳のファイルが壊れていたため " + file_name(aside) + " として残し、空の単語帳で始めました。";
  return Json::array();
}

void WordList::_take(const Json& items) {
  _words.clear();
  for (const Json& item : items) {
    _words.push_back({member(item, "headword"), member(item, "reading"), strings(item, "uk"), strings(item, "en"),
                      member(item, "added"), item.contains("waiting") && item["waiting"].get<bool>()});
  }
}

void WordList::load() {
  keep::FileLock lock(_path);
  _take(_read());
}

bool WordList::_change(const std::function<void(Json& items)>& change) {
  keep::FileLock lock(_path);
  Json items = _read();
  change(items);
  _take(items);
  if (_path.empty()) {
    _memory = std::move(items);
    return true;
  }
  return keep::write_kept(_path, jsonutil::dump_line(Json{{"version", 1}, {"words", std::move(items)}}));
}

bool WordList::add(KeptWord word) {
  if (word.added.empty()) word.added = _today ? _today() : local_date();
  return _change([&word](Json& items) {
    Json item = Json::object();
    for (Json& old : items) {
      // Members that another tool added to the word stay with it.
      if (same_word(old, word.headword, word.reading)) item = old;
    }
    Json kept = Json::array();
    for (Json& old : items) {
      if (!same_word(old, word.headword, word.reading)) kept.push_back(std::move(old));
    }
    item["headword"] = word.headword;
    item["reading"] = word.reading;
    item["uk"] = word.uk;
    item["en"] = word.en;
    item["added"] = word.added;
    if (word.waiting) {
      item["waiting"] = true;
    } else {
      item.erase("waiting");
    }
    kept.insert(kept.begin(), std::move(item));
    if (kept.size() > MAX_WORDS) kept.erase(kept.begin() + MAX_WORDS, kept.end());
    items = std::move(kept);
  });
}

bool WordList::remove(const std::string& headword, const std::string& reading) {
  return _change([&](Json& items) {
    Json kept = Json::array();
    for (Json& old : items) {
      if (!same_word(old, headword, reading)) kept.push_back(std::move(old));
    }
    items = std::move(kept);
  });
}

bool WordList::fill_in(const KeptWord& shown) {
  if (shown.waiting) return false;
  const auto waits = [&shown](const KeptWord& w) {
    return w.waiting && w.headword == shown.headword && w.reading == shown.reading;
  };
  if (std::none_of(_words.begin(), _words.end(), waits)) return false;
  bool filled = false;
  const bool written = _change([&](Json& items) {
    for (Json& item : items) {
      if (!same_word(item, shown.headword, shown.reading) || !item.contains("waiting")) continue;
      item["uk"] = shown.uk;
      if (!shown.en.empty()) item["en"] = shown.en;
      item.erase("waiting");
      filled = true;
    }
  });
  return filled && written;
}

std::vector<KeptWord> WordList::waiting() const {
  std::vector<KeptWord> out;
  for (const KeptWord& word : _words)
    if (word.waiting) out.push_back(word);
  return out;
}

bool WordList::contains(const std::string& headword, const std::string& reading) const {
  for (const KeptWord& word : _words) {
    if (word.headword == headword && word.reading == reading) return true;
  }
  return false;
}

std::string WordList::take_notice() { return std::exchange(_notice, {}); }

std::string words_tsv(const std::vector<KeptWord>& words) {
  std::string out = "#separator:tab\n#html:false\n#tags:velmori_uk\n#tags column:6\n";
  for (const KeptWord& word : words) {
    out += one_line(word.headword) + '\t' + one_line(word.reading) + '\t' + one_line(ukrainian(word)) + '\t' +
           one_line(text::join(word.en, GLOSS_SEPARATOR)) + '\t' + one_line(word.added) + '\t' +
           (word.waiting ? WAITING_TAG : "") + '\n';
  }
  return out;
}

std::string words_csv(const std::vector<KeptWord>& words) {
  std::string out = "headword,reading,uk,en,added,uk_missing\r\n";
  for (const KeptWord& word : words) {
    out += csv_field(word.headword) + ',' + csv_field(word.reading) + ',' + csv_field(ukrainian(word)) + ',' +
           csv_field(text::join(word.en, GLOSS_SEPARATOR)) + ',' + csv_field(word.added) + ',' +
           csv_field(word.waiting ? "yes" : "") + "\r\n";
  }
  return out;
}
