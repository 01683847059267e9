#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

// The user's settings file: one JSON object, read once, written back whole so
// that members this program does not know survive. Members keep their order.
class SettingsRecord {
 public:
  static constexpr int DEFAULT_FONT_SIZE = 18;

  // Larger than any settings this program writes; a larger file is refused unread.
  static constexpr std::size_t MAX_BYTES = 1u << 20;

  SettingsRecord() = default;
  // Missing, unreadable, invalid or non-object files give an empty record; a file that is
  // there but refused (no regular file, too large, not a JSON object, nested too deep)
  // leaves a notice, and is set aside beside it (NAME.damaged-…) at the first save,
  // never written over.
  static SettingsRecord load(const std::string& path);

  const std::string& path() const { return _path; }
  const nlohmann::ordered_json& data() const { return _data; }

  bool contains(const std::string& name) const;
  const nlohmann::ordered_json* find(const std::string& name) const;
  // Truthiness of the stored value, or `fallback` when absent.
  bool flag(const std::string& name, bool fallback) const;
  // A string value, or empty when absent or not a string.
  std::string text(const std::string& name) const;
  int font_size() const;

  void set(const std::string& name, nlohmann::ordered_json value);
  void erase(const std::string& name);

  // Writes the record on one line through a temporary file and a rename, so that a
  // failed write (a full disk) leaves the old file whole; through `saver` when one is set
  // (another thread), else at once. False when written at once and that failed.
  bool save_conf() const;
  // Gets the write to run; the last one given is the one that counts.
  using Saver = std::function<void(std::function<bool()> write)>;
  void set_saver(Saver saver) { _saver = std::move(saver); }
  // Writes `data` as the settings file at `path` (a link there is written through).
  static bool write(const std::string& path, const std::string& data);

  // What was said about a refused file, once; empty when it was read or absent.
  std::string take_notice() { return std::exchange(_notice, {}); }

 private:
  std::string _path;
  std::string _notice;
  mutable bool _refused = false;  // a file there that could not be read: set aside first
  Saver _saver;
  nlohmann::ordered_json _data = nlohmann::ordered_json::object();
};

// A stored size as a whole number: numbers truncated toward zero (saturated at
// the int range), strings holding a signed decimal number read as that number.
// Anything else gives DEFAULT_FONT_SIZE.
int read_font_size(const nlohmann::ordered_json& value);
