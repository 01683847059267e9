#include "app/settings.h"

#include "common/json_util.h"
#include "common/platform.h"
#include "common/text.h"

#include <unicode/uchar.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

int saturate(double value) {
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Sign, then decimal digits of any script, white space around; nothing else.
std::optional<int> parse_whole_number(const std::string& raw) {
  const std::string s = text::trim(raw);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  if (pos >= s.size()) return std::nullopt;
  double value = 0;
  while (pos < s.size()) {
    const char32_t cp = text::next_code_point(s, pos);
    if (u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
    // A double keeps the order of magnitude of any length of digits.
    value = value * 10 + u_charDigitValue(static_cast<UChar32>(cp));
  }
  return saturate(negative ? -value : value);
}

}  // namespace

int read_font_size(const nlohmann::ordered_json& value) {
  using vt = nlohmann::json::value_t;
  switch (value.type()) {
    case vt::number_integer:
      return saturate(static_cast<double>(value.get<std::int64_t>()));
    case vt::number_unsigned:
      return saturate(static_cast<double>(value.get<std::uint64_t>()));
    case vt::number_float: {
      const double d = value.get<double>();
      if (!std::isfinite(d)) return SettingsRecord::DEFAULT_FONT_SIZE;
      return saturate(std::trunc(d));
    }
    case vt::string:
      return parse_whole_number(value.get_ref<const std::string&>())
          .value_or(SettingsRecord::DEFAULT_FONT_SIZE);
    default:
      return SettingsRecord::DEFAULT_FONT_SIZE;
  }
}

SettingsRecord SettingsRecord::load(const std::string& path) {
  SettingsRecord record;
  record._path = path;
  std::string raw;
  if (!platform::read_file(path, raw)) return record;
  auto parsed = jsonutil::parse_or_discarded(raw);
  if (parsed.is_object()) record._data = std::move(parsed);
  return record;
}

bool SettingsRecord::contains(const std::string& name) const { return _data.contains(name); }

const nlohmann::ordered_json* SettingsRecord::find(const std::string& name) const {
  auto it = _data.find(name);
  return it == _data.end() ? nullptr : &*it;
}

bool SettingsRecord::flag(const std::string& name, bool fallback) const {
  const auto* value = find(name);
  return value ? jsonutil::truthy(*value) : fallback;
}

std::string SettingsRecord::text(const std::string& name) const {
  const auto* value = find(name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

int SettingsRecord::font_size() const {
  const auto* value = find("font_size");
  return value ? read_font_size(*value) : DEFAULT_FONT_SIZE;
}

void SettingsRecord::set(const std::string& name, nlohmann::ordered_json value) {
  _data[name] = std::move(value);
}

void SettingsRecord::erase(const std::string& name) { _data.erase(name); }

void SettingsRecord::save_conf() const {
  if (_path.empty()) return;
  platform::write_file_in_place(_path, jsonutil::dump_line(_data));
}
