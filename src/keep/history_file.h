#pragma once

#include "keep/kept_file.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// The searches kept across runs: {"version": 1, "searches": [oldest, ..., newest]}, each
// word once. Changes are gathered in memory and written by flush(), which reads the file
// again under its lock and writes it whole, so two windows keep each other's searches.
// add() and clear() may be called on one thread while flush() runs on another.
class HistoryFile {
 public:
  static constexpr std::size_t MAX_SEARCHES = 1000;
  static constexpr std::size_t MAX_BYTES = 4u << 20;
  static constexpr const char* FILE_NAME = ".velmori_uk_history.json";

  enum class Flush { nothing, written, busy, failed };

  // An empty path keeps nothing.
  explicit HistoryFile(std::string path) : _path(std::move(path)) {}

  // The kept searches, oldest first. A damaged file is set aside and the list starts empty.
  std::vector<std::string> load();
  // `word` becomes the newest search (moved there when kept already); the oldest beyond
  // MAX_SEARCHES, or beyond what fits in MAX_BYTES, are dropped. Kept in memory until
  // flush().
  void add(const std::string& word);
  void clear();
  // Writes what add() and clear() gathered. busy: another program held the lock until
  // `deadline`; failed: the file could not be written. Either way the changes stay
  // gathered for the next flush.
  Flush flush(keep::Clock::time_point deadline = keep::Clock::now() + keep::LOCK_WAIT);
  bool has_pending() const;

  // The status text about a damaged file, given once; empty otherwise.
  std::string take_notice();
  const std::string& path() const { return _path; }

 private:
  struct Change {
    bool clear = false;
    std::string word;
  };
  std::vector<std::string> _read();

  const std::string _path;
  mutable std::mutex _mutex;
  std::vector<Change> _pending;
  std::string _notice;
};
