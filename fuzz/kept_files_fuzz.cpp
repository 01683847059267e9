// The history and word-list files as another tool or a damaged disk may leave them: read,
// set aside when damaged (the list then starts empty), or changed and read back.
#include "fuzz_support.h"
#include "keep/history_file.h"
#include "keep/word_list.h"

#include <filesystem>

namespace {

// Files set aside pile up in the scratch folder otherwise.
void remove_aside(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  for (const auto& item : std::filesystem::directory_iterator(p.parent_path(), ec)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(p.filename().string() + ".")) std::filesystem::remove(item.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string words_path = fuzz::scratch_path("words.json");
  static const std::string history_path = fuzz::scratch_path("history.json");
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  FUZZ_CHECK(fuzz::write_whole(words_path, input));
  WordList words(words_path, [] { return std::string("2026-12-17"); });
  words.load();
  const bool damaged = !words.take_notice().empty();
  FUZZ_CHECK(!damaged || words.words().empty());
  const std::size_t before = words.words().size();
  words.add({"猫", "ねこ", {"кіт"}, {"cat"}, ""});
  const WordList::Flush flush = words.flush();
  FUZZ_CHECK(flush.written == WordList::Written::written);
  FUZZ_CHECK(flush.refused.empty());
  WordList again(words_path);
  again.load();
  FUZZ_CHECK(again.take_notice().empty());
  FUZZ_CHECK(again.contains("猫", "ねこ"));
  FUZZ_CHECK(again.words().front().headword == "猫");
  FUZZ_CHECK(again.words().size() <= before + 1);
  (void)words_tsv(again.words());
  (void)words_csv(again.words());

  FUZZ_CHECK(fuzz::write_whole(history_path, input));
  HistoryFile history(history_path);
  const auto searches = history.load();
  FUZZ_CHECK(searches.size() <= HistoryFile::MAX_SEARCHES);
  history.add("犬");
  FUZZ_CHECK(history.flush() == HistoryFile::Flush::written);
  const auto kept = HistoryFile(history_path).load();
  FUZZ_CHECK(!kept.empty() && kept.back() == "犬");

  remove_aside(words_path);
  remove_aside(history_path);
  return 0;
}
