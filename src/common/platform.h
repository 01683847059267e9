#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every point where Windows, macOS and Linux differ lives here.
namespace platform {

enum class Kind { Windows, MacOS, Other };
Kind current();

// The user's home folder: HOME when set and not empty, else the account's home folder from
// the password database (on Windows the profile folder). Empty when there is none: nothing
// is then read or written, never a file in the current folder.
std::string home_dir();
// The user's folder for files that can be made again: XDG_CACHE_HOME when it is an absolute
// path, else ~/.cache (Windows: LOCALAPPDATA; macOS: ~/Library/Caches). Empty when there is
// no home folder.
std::string cache_dir();
// `file_name` in home_dir(); empty when there is no home folder.
std::string home_path(std::string_view file_name);
#ifndef _WIN32
// The home folder of account `uid` in the password database; empty when it has none.
std::string account_home(unsigned uid);
#endif

// Whether the process `pid` still runs. A process that cannot be asked counts as running;
// zero and negative numbers name no process.
bool process_running(long long pid);
long long current_pid();

// Keeps the process from writing a core dump (which would hold the API keys in memory) and,
// on Linux, from being read by other processes of the user. Fails silently.
void disable_core_dumps();

// "\r\n" on Windows, "\n" elsewhere.
std::string_view line_break();
// Every line feed written with the platform's line break.
std::string native_line_breaks(std::string_view text);

struct FontFamilies {
  std::string latin;
  std::string japanese;
};
FontFamilies font_families(Kind kind = current());

// Writes through `temp_path` (made new: never through a link or into a file that is
// there, mode 0600), flushed to disk, then one rename over `path`. A failure leaves
// `path` as it was.
bool write_file_atomic(const std::string& path, const std::string& temp_path,
                       std::string_view data);
bool append_file(const std::string& path, std::string_view data);
// Reads a whole file; false when it cannot be read, is no regular file (a FIFO or a
// device is never waited on) or holds more than `max_bytes`.
bool read_file(const std::string& path, std::string& out, std::size_t max_bytes = SIZE_MAX);

}  // namespace platform
