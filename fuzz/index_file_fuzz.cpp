// The local dictionary's index file read from arbitrary bytes. The format number and the
// checksums are set to match first, so that the bytes reach the checks of the header and of every array: what a
// hostile file holds. A file that passes is searched like any other.
//
// Input: one byte whose low two bits give the page, keywords one a line, the separator line,
// then the file.
#include "common/errors.h"
#include "fuzz_support.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary_checks.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int page = data[0] & 3;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view keywords = fuzz::take_part(rest);
  std::string file(rest);
  // The seed stays useful across format versions: the number is this build's.
  if (file.size() >= 12) {
    const std::uint32_t format = local_dict::index_file::FORMAT;
    std::memcpy(file.data() + 8, &format, sizeof format);
  }
  local_dict::index_file::seal(file);
  std::shared_ptr<const LocalDictionary> dictionary;
  try {
    dictionary = LocalDictionary::from_index(file);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == local_dict::index_file::ERROR_KIND);
    return 0;
  }
  FUZZ_CHECK(dictionary->entry_count() > 0);
  while (!keywords.empty()) {
    const std::size_t end = keywords.find('\n');
    fuzz::check_page(*dictionary, keywords.substr(0, end), page, false);
    keywords = end == std::string_view::npos ? std::string_view() : keywords.substr(end + 1);
  }
  return 0;
}
