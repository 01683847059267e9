#pragma once

#include <string>
#include <string_view>

// Every point where Windows, macOS and Linux differ lives here.
namespace platform {

enum class Kind { Windows, MacOS, Other };
Kind current();

// The user's home folder (HOME, or the profile folder on Windows).
std::string home_dir();
std::string home_path(std::string_view file_name);

// "\r\n" on Windows, "\n" elsewhere.
std::string_view line_break();
// Every line feed written with the platform's line break.
std::string native_line_breaks(std::string_view text);

struct FontFamilies {
  std::string latin;
  std::string japanese;
};
FontFamilies font_families(Kind kind = current());

// Writes through `temp_path`, flushed to disk, then one rename over `path`.
bool write_file_atomic(const std::string& path, const std::string& temp_path,
                       std::string_view data);
// Truncates and writes in place.
bool write_file_in_place(const std::string& path, std::string_view data);
bool append_file(const std::string& path, std::string_view data);
// Reads a whole file; false when it cannot be read.
bool read_file(const std::string& path, std::string& out);

}  // namespace platform
