#include "keep/history_file.h"

#include "common/json_util.h"
#include "keep/kept_file.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::vector<std::string> HistoryFile::_read() {
  const keep::FileText file = keep::read_kept(_path, MAX_BYTES);
  if (!file.exists) return {};
  std::vector<std::string> words;
  bool good = file.readable;
  if (good) {
    const auto parsed = jsonutil::parse_or_discarded(file.text);
    const auto* searches = parsed.is_object() && parsed.contains("searches") ? &parsed["searches"] : nullptr;
    good = searches && searches->is_array();
    if (good) {
      for (const auto& word : *searches) {
        if (!word.is_string()) {
          good = false;
          break;
        }
        words.push_back(word.get<std::string>());
      }
    }
  }
  if (good) {
    // Another tool may have written more, or the same word twice: the newest of each kept.
    std::vector<std::string> unique;
    for (auto it = words.rbegin(); it != words.rend() && unique.size() < MAX_SEARCHES; ++it) {
      if (std::find(unique.begin(), unique.end(), *it) == unique.end()) unique.push_back(*it);
    }
    std::reverse(unique.begin(), unique.end());
    return unique;
  }
  const std::string aside = keep::set_aside(_path);
  _notice = aside.empty() ? "検索履歴のファイルが読めないため、履歴なしで始めました。"
                          : "検索履歴のファイルが壊れていたため " + file_name(aside) + " として残し、履歴なしで始めました。";
  return {};
}

std::vector<std::string> HistoryFile::load() {
  if (_path.empty()) return {};
  keep::FileLock lock(_path);
  return _read();
}

namespace {

std::string dump(const std::vector<std::string>& words) {
  nlohmann::ordered_json out = {{"version", 1}, {"searches", words}};
  return jsonutil::dump_line(out);
}

}  // namespace

bool HistoryFile::add(const std::string& word) {
  if (_path.empty()) return true;
  keep::FileLock lock(_path);
  std::vector<std::string> words = _read();
  words.erase(std::remove(words.begin(), words.end(), word), words.end());
  words.push_back(word);
  if (words.size() > MAX_SEARCHES) words.erase(words.begin(), words.end() - MAX_SEARCHES);
  return keep::write_kept(_path, dump(words));
}

bool HistoryFile::clear() {
  if (_path.empty()) return true;
  keep::FileLock lock(_path);
  return keep::write_kept(_path, dump({}));
}

std::string HistoryFile::take_notice() { return std::exchange(_notice, {}); }
