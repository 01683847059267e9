#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The user's settings file: one JSON object, read once, written back whole so
// that members this program does not know survive. Members keep their order.
class SettingsRecord {
 public:
  static constexpr int DEFAULT_FONT_SIZE = 18;

  SettingsRecord() = default;
  // Missing, unreadable, invalid or non-object files give an empty record.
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

  // Truncates the file and writes the record on one line; failures are ignored.
  void save_conf() const;

 private:
  std::string _path;
  nlohmann::ordered_json _data = nlohmann::ordered_json::object();
};

// A stored size as a whole number: numbers truncated toward zero (saturated at
// the int range), strings holding a signed decimal number read as that number.
// Anything else gives DEFAULT_FONT_SIZE.
int read_font_size(const nlohmann::ordered_json& value);
