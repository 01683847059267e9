// The translation cache file through the Translator's loader, and back out through a save:
// what one save writes, the next start must read back member for member.
#include "common/platform.h"
#include "fuzz_support.h"
#include "translation/translator.h"

#include <nlohmann/json.hpp>

namespace {

// The keyless engine answered from memory; nothing goes to the network.
class OfflineTranslator : public Translator {
 public:
  explicit OfflineTranslator(const std::string& cache)
      : Translator("", "", "free", config_for(cache)) {}

 private:
  static TranslatorConfig config_for(const std::string& cache) {
    TranslatorConfig c;
    c.cache_path = cache;
    c.free_origin = c.google_origin = c.deepl_free_origin = c.deepl_origin = "http://127.0.0.1:9";
    c.pause = [](double) {};
    return c;
  }
  std::vector<std::string> _google_free(const std::vector<std::string>& batch) override {
    std::vector<std::string> out;
    for (const std::string& t : batch) out.push_back("uk:" + t);
    return out;
  }
};

std::string read_whole(const std::string& path) {
  std::string out;
  FUZZ_CHECK(platform::read_file(path, out));
  return out;
}

const std::string NEW_ONE = "\x7f first new text";
const std::string NEW_TWO = "\x7f second new text";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("cache.json");
  FUZZ_CHECK(fuzz::write_whole(path, std::string_view(reinterpret_cast<const char*>(data), size)));

  OfflineTranslator first(path);
  const std::size_t loaded = first.cache_size();
  first.translate_many({NEW_ONE});
  if (first.cache_size() == loaded) return 0;  // the file held that text already: no save
  FUZZ_CHECK(first.warning.empty());
  const std::string saved = read_whole(path);
  const auto parsed = nlohmann::ordered_json::parse(saved, nullptr, false);
  FUZZ_CHECK(parsed.is_object());
  FUZZ_CHECK(parsed.size() == loaded + 1);

  // The next start reads every member back, and its own save only appends.
  OfflineTranslator second(path);
  FUZZ_CHECK(second.cache_size() == loaded + 1);
  FUZZ_CHECK(second.translate_many({NEW_ONE}).at(NEW_ONE) == "uk:" + NEW_ONE);
  second.translate_many({NEW_TWO});
  if (second.cache_size() == loaded + 1) return 0;  // the file held the second text too
  FUZZ_CHECK(second.cache_size() == loaded + 2);
  const std::string expected = saved.substr(0, saved.size() - 1) + ", \"" + NEW_TWO + "\": \"uk:" + NEW_TWO + "\"}";
  FUZZ_CHECK(read_whole(path) == expected);
  return 0;
}
