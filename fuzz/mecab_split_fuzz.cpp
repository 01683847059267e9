// MeCab splitting text, over Debian's IPAdic: any text, or any sys.dic put beside IPAdic's
// other files. A dictionary the checks pass must split a sentence without a fault.
//
// Input: one byte; bit 0 clear: the rest is the text, split with IPAdic as installed; set:
// the rest is a sys.dic, and a fixed sentence is split with it.
#include "common/text.h"
#include "fuzz_support.h"
#include "morphology/analyser.h"
#include "morphology/dictionary_file.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const IPADIC = "/var/lib/mecab/dic/ipadic-utf8";

const morphology::Analyser* installed() {
  static const std::unique_ptr<morphology::Analyser> analyser = morphology::Analyser::load(IPADIC);
  return analyser.get();
}

// A folder with links to IPAdic's files but sys.dic, made once.
const std::string& folder() {
  static const std::string dir = [] {
    const std::string d = fuzz::scratch_path("mecab");
    fs::create_directories(d);
    for (const char* name : {"char.bin", "unk.dic", "matrix.bin", "dicrc"}) {
      std::error_code ignored;
      fs::create_symlink(fs::path(IPADIC) / name, fs::path(d) / name, ignored);
    }
    return d;
  }();
  return dir;
}

void check_words(const std::vector<morphology::Word>& words, std::string_view text) {
  std::size_t at = 0;
  for (const morphology::Word& w : words) {
    FUZZ_CHECK(!w.surface.empty());
    // The words are the text's own pieces, in order.
    const std::size_t found = text.find(w.surface, at);
    FUZZ_CHECK(found != std::string_view::npos);
    at = found + w.surface.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || !fs::exists(fs::path(IPADIC) / "sys.dic")) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const morphology::Analyser* analyser = installed();
    if (analyser == nullptr) return 0;
    const std::string text = text::sanitize_utf8(rest);
    check_words(analyser->split(text), text);
    return 0;
  }
  FUZZ_CHECK(fuzz::write_whole(folder() + "/sys.dic", rest));
  std::string error;
  const auto analyser = morphology::Analyser::load(folder(), &error);
  FUZZ_CHECK(analyser != nullptr || !error.empty());
  if (analyser) {
    const std::string sentence = "今日はいい天気ですね。カタカナとabcと123も。";
    check_words(analyser->split(sentence), sentence);
  }
  return 0;
}
