/*
 * Turns queued adds and clears into one rewrite of a JSON file: flush() takes the queue, replays
 * it in order on what _read() finds, trims the list and writes it. _mutex guards only the queue
 * and the notice and is not held during file work, so add() does not wait for the disk. The file
 * lock spans both the read and the write. A file that cannot be used is renamed, and a notice
 * waits for take_notice().
 */
#include "keep/history_file.h"

#include "common/json_util.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string dump(const std::vector<std::string>& words) {
  nlohmann::ordered_json out = {{"version", 1}, {"searches", words}};
  return jsonutil::dump_line(out);
}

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
          // One entry of another type condemns the whole file: it is set aside complete rather
          // than rewritten without that entry.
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
    // Walking from the newest end keeps the last of each duplicate: [a, b, a] is gathered as [a,
    // b] and reversed to [b, a].
    for (auto it = words.rbegin(); it != words.rend() && unique.size() < MAX_SEARCHES; ++it) {
      if (std::find(unique.begin(), unique.end(), *it) == unique.end()) unique.push_back(*it);
    }
    std::reverse(unique.begin(), unique.end());
    return unique;
  }
  const std::string aside = keep::set_aside(_path);
  // Taken here, so a caller must not hold _mutex when it calls _read(); std::mutex is not
  // recursive.
  std::lock_guard lock(_mutex);
  _notice = aside.empty() ? "検索履歴のファイルが読めないため、履歴なしで始めました。"
                          : "検索履歴のファイルが壊れていたため " + file_name(aside) + " として残し、履歴なしで始めました。";
  return {};
}

std::vector<std::string> HistoryFile::load() {
  if (_path.empty()) return {};
  // Reading needs no lock (every write is one rename); setting a damaged file aside does.
  keep::FileLock lock(_path);
  return _read();
}

void HistoryFile::add(const std::string& word) {
  if (_path.empty()) return;
  std::lock_guard lock(_mutex);
  _pending.push_back({false, word});
}

void HistoryFile::clear() {
  if (_path.empty()) return;
  std::lock_guard lock(_mutex);
  // Earlier changes would be wiped by the clear anyway. The clear itself must be queued, because
  // flush() starts from the file's searches.
  _pending.clear();
  _pending.push_back({true, {}});
}

bool HistoryFile::has_pending() const {
  std::lock_guard lock(_mutex);
  return !_pending.empty();
}

HistoryFile::Flush HistoryFile::flush(keep::Clock::time_point deadline) {
  std::vector<Change> changes;
  {
    std::lock_guard lock(_mutex);
    changes.swap(_pending);
  }
  if (changes.empty()) return Flush::nothing;
  keep::FileLock file_lock(_path, deadline);
  Flush result = Flush::busy;
  if (file_lock.held()) {
    std::vector<std::string> words = _read();
    for (const Change& change : changes) {
      if (change.clear) {
        words.clear();
        continue;
      }
      // Removing before appending keeps each word once and moves it to the end: [a, b, c] with a
      // added becomes [b, c, a].
      words.erase(std::remove(words.begin(), words.end(), change.word), words.end());
      words.push_back(change.word);
    }
    if (words.size() > MAX_SEARCHES) words.erase(words.begin(), words.end() - MAX_SEARCHES);
    std::string text = dump(words);
    // Never larger than it will be read back: the oldest go first.
    while (text.size() > MAX_BYTES && !words.empty()) {
      // Drops a sixteenth at a time, so that a long list needs few new dumps: 1000 words lose 62
      // in the first round, and fewer than 32 lose one.
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, words.size() / 16)));
      text = dump(words);
    }
    result = keep::write_kept(_path, text) ? Flush::written : Flush::failed;
  }
  if (result != Flush::written) {
    // Kept, before whatever was gathered meanwhile.
    std::lock_guard lock(_mutex);
    // The older changes must come first, since replay order decides which word is newest and what
    // a clear removes.
    changes.insert(changes.end(), std::make_move_iterator(_pending.begin()), std::make_move_iterator(_pending.end()));
    _pending = std::move(changes);
  }
  return result;
}

std::string HistoryFile::take_notice() {
  std::lock_guard lock(_mutex);
  return std::exchange(_notice, {});
}
