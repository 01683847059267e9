/*
 * Builds the program's file paths from one home folder, or leaves them all empty when no folder is
 * found.
 */
#include "app/app_paths.h"

#include "common/platform.h"
#include "translation/translator.h"

namespace {

std::string join(const std::string& home, const std::string& name) {
  // back() needs a non-empty text, so in() rules out an empty folder before it joins.
  const char last = home.back();
  return (last == '/' || last == '\\') ? home + name : home + "/" + name;
}

}  // namespace

AppPaths AppPaths::in(const std::string& home, const std::function<std::string()>& find_home) {
  const std::string dir = !home.empty() ? home : find_home ? find_home() : platform::home_dir();
  if (dir.empty()) return {};
  // Only a call with neither argument uses the platform's own cache folder.
  const std::string cache = home.empty() && !find_home ? platform::cache_dir() : join(dir, ".cache");
  return {join(dir, ".velmori_uk.json"), join(dir, Translator::CACHE_FILE_NAME), join(dir, "velmori_uk_error.log"), dir,
          cache.empty() ? std::string() : join(cache, "velmori_uk")};
}
