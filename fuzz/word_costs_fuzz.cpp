// MeCab's compiled dictionary (sys.dic) read for the word costs: any bytes, in a folder with a
// matrix of the size the header names. A dictionary the checks pass answers every lookup.
//
// Input: the sys.dic file, any bytes.
#include "fuzz_support.h"
#include "morphology/dictionary_file.h"
#include "morphology/word_costs.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The folder, made once: a matrix to match and an unknown-word dictionary of one word.
const std::string& folder() {
  static const std::string dir = [] {
    const std::string d = fuzz::scratch_path("word-costs");
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string matrix(std::uint16_t left, std::uint16_t right) {
  std::string out(4 + 2u * left * right, '\0');
  std::memcpy(out.data(), &left, 2);
  std::memcpy(out.data() + 2, &right, 2);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::uint16_t left = 2, right = 2;
  if (size >= 24) {
    std::uint32_t l, r;
    std::memcpy(&l, data + 16, 4);
    std::memcpy(&r, data + 20, 4);
    // A matrix of up to 64 by 64: any larger is the same check with more bytes.
    if (l <= 64 && r <= 64) left = static_cast<std::uint16_t>(l), right = static_cast<std::uint16_t>(r);
  }
  const std::string& dir = folder();
  FUZZ_CHECK(fuzz::write_whole(dir + "/matrix.bin", matrix(left, right)));
  // unk.dic: this same file, so that its checks are reached from both names.
  FUZZ_CHECK(fuzz::write_whole(dir + "/sys.dic", file));
  FUZZ_CHECK(fuzz::write_whole(dir + "/unk.dic", file));
  std::string error;
  const morphology::WordCosts costs = morphology::WordCosts::read(dir, &error);
  FUZZ_CHECK(costs.empty() || error.empty());
  FUZZ_CHECK(costs.empty() || morphology::check_dictionary(dir).empty());
  // Lookups end, found or not.
  for (const char* word : {"犬", "いぬ", "", "*", "食べる"}) (void)costs.cost(word, "いぬ");
  return 0;
}
