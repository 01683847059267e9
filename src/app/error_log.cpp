/*
 * Turns an exception into a text record and appends it to the log file. log_error() takes the
 * current time, joins the failure's description with its C++ type, has log_record() lay them out,
 * and converts the line breaks last, just before writing.
 */
#include "app/error_log.h"

#include "common/errors.h"
#include "common/platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {

// The exception's C++ type, so that a report tells apart failures with the same kind name.
std::string type_name(const std::exception& failure) {
  // The reference is polymorphic, so typeid gives the type thrown, not std::exception.
  const char* raw = typeid(failure).name();
#if defined(__GNUG__)
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
  // fails, the raw name is returned below.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) return readable.get();
#endif
  return raw;
}

}  // namespace

std::string log_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = when.time_since_epoch();
  auto secs = duration_cast<seconds>(since_epoch);
  auto micros = duration_cast<microseconds>(since_epoch - secs).count();
  // For example, 0.25 s before the epoch gives secs 0 and micros -250000, which become -1 and
  // 750000: the same instant, with a fraction that can be printed.
  if (micros < 0) {  // times before 1970 round down to the whole second
    micros += 1000000;
    secs -= seconds(1);
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out = buf;
  if (micros != 0) {
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
    out += buf;
  }
  return out;
}

std::string log_record(const std::string& timestamp, const std::string& word,
                       const std::string& description) {
  std::string out = "--- " + timestamp + "  word=" + word + "\n" + description;
  // The header line makes sure that out is not empty, so back() is valid. A description with or
  // without a final line break ends the same way: one break, then a blank line between records.
  if (out.back() != '\n') out += '\n';
  out += '\n';
  return out;
}

void log_error(const std::string& path, const std::string& word, const std::exception& failure) {
  if (path.empty()) return;  // no home folder: no log
  const std::string stamp = log_timestamp(std::chrono::system_clock::now());
  const std::string description = describe_failure(failure) + "\n(" + type_name(failure) + ")";
  platform::append_file(path, platform::native_line_breaks(log_record(stamp, word, description)));
}
