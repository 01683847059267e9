#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The searches kept across runs: {"version": 1, "searches": [oldest, ..., newest]}, each
// word once. Every change reads the file again under its lock and writes it whole, so two
// windows keep each other's searches.
class HistoryFile {
 public:
  static constexpr std::size_t MAX_SEARCHES = 1000;
  static constexpr std::size_t MAX_BYTES = 4u << 20;
  static constexpr const char* FILE_NAME = ".velmori_uk_history.json";

  // An empty path keeps nothing.
  explicit HistoryFile(std::string path) : _path(std::move(path)) {}

  // The kept searches, oldest first. A damaged file is set aside and the list starts empty.
  std::vector<std::string> load();
  // `word` becomes the newest search (moved there when kept already); the oldest beyond
  // MAX_SEARCHES are dropped. False when the file could not be written.
  bool add(const std::string& word);
  bool clear();

  // The status text about a damaged file, given once; empty otherwise.
  std::string take_notice();
  const std::string& path() const { return _path; }

 private:
  std::vector<std::string> _read();

  std::string _path;
  std::string _notice;
};
