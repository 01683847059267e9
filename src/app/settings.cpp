/*
 * Loads the settings object, answers typed questions about it and writes it back whole. load()
 * always gives a usable record: a refused file only leaves a notice and a mark, and save_conf()
 * acts on that mark by setting the file aside before the first write. Changes through set() and
 * erase() stay in memory until save_conf(), which turns the record into text at once and runs the
 * write itself or hands it to the saver.
 */
#include "app/settings.h"

#include "common/json_util.h"
#include "common/platform.h"
#include "common/text.h"
#include "keep/kept_file.h"

#include <unicode/uchar.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

namespace {

int saturate(double value) {
  // The limits are tested first because casting a double outside the int range is undefined.
  // Infinity ends at a limit too; NaN would pass both tests, so callers must keep it out.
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
  // Empty text or a lone sign is not a number.
  if (pos >= s.size()) return std::nullopt;
  double value = 0;
  while (pos < s.size()) {
    const char32_t cp = text::next_code_point(s, pos);
    // Digits count by value, not by script: "１８" gives 1, then 1 * 10 + 8 = 18. The point in
    // "18.5" refuses the whole text.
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
      // A double is inexact only beyond 2^53, far outside the int range, so the saturated result
      // is still right.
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
  // A record without a path keeps its defaults, and save_conf() then writes nothing and reports
  // success.
  if (path.empty()) return record;
  std::string raw;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return record;
  // A failed read becomes a discarded value, so it takes the same branch below as invalid JSON.
  auto parsed = platform::read_file(path, raw, MAX_BYTES) ? jsonutil::parse_or_discarded(raw)
                                                          : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  if (parsed.is_object()) {
    record._data = std::move(parsed);
  } else {
    record._refused = true;
    record._notice = "設定ファイル " + std::filesystem::path(path).filename().string() +
                     " を読めないため、既定の設定で始めました。";
  }
  return record;
}

bool SettingsRecord::contains(const std::string& name) const { return _data.contains(name); }

const nlohmann::ordered_json* SettingsRecord::find(const std::string& name) const {
  // The pointer leads into _data; set() or erase() may move the members, so it must not be kept
  // across them.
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
  // A known name keeps its place in the file; a new one goes to the end.
  _data[name] = std::move(value);
}

void SettingsRecord::erase(const std::string& name) { _data.erase(name); }

bool SettingsRecord::write(const std::string& path, const std::string& data) {
  // A settings file that is a link (kept with the user's other dotfiles) stays a link: the
  // file it names is replaced.
  std::string target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    // A link whose target does not exist ends here, with nothing written.
    if (ec) return false;
    target = resolved.string();
  }
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep two writes from sharing a temporary file, as in "NAME.tmp.4321.0".
  // It lies beside the target, so the rename stays within one folder.
  const std::string temp =
      target + ".tmp." + std::to_string(platform::current_pid()) + "." + std::to_string(counter.fetch_add(1));
  if (platform::write_file_atomic(target, temp, data)) return true;
  std::remove(temp.c_str());
  return false;
}

bool SettingsRecord::save_conf() const {
  if (_path.empty()) return true;
  // A file that was there but could not be read is the user's to look at: kept beside.
  const bool aside = std::exchange(_refused, false);
  // The job holds copies of the path and the text, so it can run on another thread while the
  // record changes.
  auto job = [path = _path, data = jsonutil::dump_line(_data), aside] {
    if (aside) keep::set_aside(path);
    return write(path, data);
  };
  if (_saver) {
    _saver(std::move(job));
    return true;
  }
  return job();
}
