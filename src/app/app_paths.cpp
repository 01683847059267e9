#include "app/app_paths.h"

#include "common/platform.h"
#include "translation/translator.h"

namespace {

std::string join(const std::string& home, const std::string& name) {
  if (home.empty()) return platform::home_path(name);
  const char last = home.back();
  return (last == '/' || last == '\\') ? home + name : home + "/" + name;
}

}  // namespace

AppPaths AppPaths::in(const std::string& home) {
  return {join(home, ".velmori_uk.json"), join(home, Translator::CACHE_FILE_NAME),
          join(home, "velmori_uk_error.log")};
}
