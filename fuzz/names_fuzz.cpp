// The names' dictionary built from arbitrary ENAMDICT bytes, searched with arbitrary keywords,
// and its index file read back, whole and with one byte changed.
//
// Input: the ENAMDICT file (EUC-JP), the separator line, then keywords, one a line.
#include "common/errors.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "local_dictionary/index_file.h"
#include "names/name_dictionary.h"

#include <string>

namespace {

// Every found name is an entry of the API's shape that the JSON writer takes, with its
// Ukrainian beside each label.
void check_names(const NameDictionary& names, std::string_view keyword) {
  const auto found = names.search(keyword, 5);
  FUZZ_CHECK(found.size() <= 5);
  for (const auto& entry : found) {
    FUZZ_CHECK(entry.at("japanese").size() == 1);
    for (const auto& sense : entry.at("senses")) {
      FUZZ_CHECK(sense.at("parts_of_speech").size() == sense.at("_pos_uk").size());
      FUZZ_CHECK(!sense.at("english_definitions").empty());
    }
    (void)entry.dump();
  }
  if (auto best = names.best(keyword, keyword)) (void)best->dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view file = fuzz::take_part(rest);
  std::shared_ptr<const NameDictionary> names;
  try {
    names = NameDictionary::from_bytes(file);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "NamesError");
    return 0;
  }
  FUZZ_CHECK(names->size() > 0);
  std::string image = names->image();
  const auto mapped = NameDictionary::from_index(image);
  FUZZ_CHECK(mapped->size() == names->size());
  // A byte changed behind matching checksums: refused, or searched without harm.
  if (size > 0) {
    image[data[0] % image.size()] ^= static_cast<char>(data[size - 1] | 1);
    local_dict::index_file::seal(image);
  }
  std::shared_ptr<const NameDictionary> damaged;
  try {
    damaged = NameDictionary::from_index(image);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "IndexError");
  }
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view keyword = rest.substr(0, end);
    check_names(*names, keyword);
    FUZZ_CHECK(mapped->search(keyword) == names->search(keyword));
    if (damaged) check_names(*damaged, keyword);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}
