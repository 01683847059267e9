/*
 * Checks how names are read from an EUC-JP name file, searched, ranked and kept in an index file.
 * The first tests search a shared excerpt without a cache folder and pin the order of results and
 * the JSON of an entry. The NamesIndexFile tests load a private copy with a cache folder, then
 * change the source or the index between loads to see when the index is reused, copied or rebuilt.
 * The rest cover the installed ENAMDICT, the bound on best() and the closing of a NameSource whose
 * loader is still blocked.
 */
#include "names/name_dictionary.h"

#include "common/errors.h"
#include "local_dictionary/index_file.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string EXCERPT = std::string(VELMORI_FIXTURES_DIR) + "/enamdict_excerpt.euc-jp";

// The static local loads the excerpt once per process, and the tests share that one const
// dictionary. No cache folder is given here, unlike in the index tests, which use these answers as
// their reference.
std::shared_ptr<const NameDictionary> excerpt() {
  static const auto names = NameDictionary::load(EXCERPT);
  return names;
}

// Each found name as "written【reading】".
std::vector<std::string> found(const NameDictionary& names, std::string_view keyword, std::size_t limit = 20,
                               std::string_view reading = {}) {
  // A name written in kana alone has no "word", so it is shown with nothing before the bracket, as
  // in 【ハナコ】.
  std::vector<std::string> out;
  for (const DictionaryEntry& entry : names.search(keyword, limit, reading)) {
    const json& form = entry["japanese"][0];
    out.push_back(form.value("word", "") + "【" + form["reading"].get<std::string>() + "】");
  }
  return out;
}

TEST(NameDictionary, ExactWrittenFormOrReadingMoreTypesFirst) {
  const auto& names = *excerpt();
  EXPECT_EQ(found(names, "田中"), (std::vector<std::string>{"田中【たなか】", "田中【でんちゅう】", "田中【たなた】"}));
  EXPECT_EQ(found(names, "田中", 1), (std::vector<std::string>{"田中【たなか】"}));
  // The reading is given in katakana but matches たなた in hiragana. The match moves to the front and
  // the other two keep their order.
  EXPECT_EQ(found(names, "田中", 20, "タナタ"),
            (std::vector<std::string>{"田中【たなた】", "田中【たなか】", "田中【でんちゅう】"}))
      << "MeCab's reading first";
  // The limit must apply after the reading has moved its name up: でんちゅう is second without a
  // reading, so cutting to one name first would lose it.
  EXPECT_EQ(found(names, "田中", 1, "デンチュウ"), (std::vector<std::string>{"田中【でんちゅう】"}));
  EXPECT_EQ(found(names, "しぶや"), (std::vector<std::string>{"渋谷【しぶや】"}));
  EXPECT_EQ(found(names, "シブヤ"), (std::vector<std::string>{"渋谷【しぶや】"})) << "kana folded";
  EXPECT_EQ(found(names, " 新宿駅 "), (std::vector<std::string>{"新宿駅【しんじゅくえき】"}));
  EXPECT_EQ(found(names, "NHK"), (std::vector<std::string>{"ＮＨＫ【エヌエイチケー】"}));
  EXPECT_EQ(found(names, "はなこ"), (std::vector<std::string>{"花子【はなこ】", "【ハナコ】"}));
  EXPECT_TRUE(found(names, "田").empty()) << "no prefix matches";
  EXPECT_TRUE(found(names, "").empty());
  EXPECT_TRUE(found(names, "行に斜線がない").empty());
  EXPECT_TRUE(found(names, "ENAMDICT").empty()) << "the header is no name";
}

TEST(NameDictionary, ANameEntryCarriesItsUkrainianBeside) {
  const auto nintendo = excerpt()->search("任天堂");
  ASSERT_EQ(nintendo.size(), 1u);
  // In nlohmann's braced lists, a list made of pairs that start with a string becomes an object
  // and other lists become arrays. So {"Nintendo"} is an array of one string, and empty arrays
  // need json::array().
  const json expected = {
      {"slug", "任天堂#name"},
      {"is_common", false},
      {"tags", json::array()},
      {"jlpt", json::array()},
      {"japanese", {{{"word", "任天堂"}, {"reading", "にんてんどう"}}}},
      {"senses",
       {{{"english_definitions", {"Nintendo"}},
         {"parts_of_speech", {"Company name"}},
         {"links", json::array()},
         {"tags", json::array()},
         {"restrictions", json::array()},
         {"see_also", json::array()},
         {"antonyms", json::array()},
         {"source", json::array()},
         {"info", json::array()},
         {"_pos_uk", {"компанія"}},
         {"_definitions_uk", "Nintendo"}}}},
      {"attribution", {{"jmdict", false}, {"jmnedict", true}, {"dbpedia", false}}},
  };
  // Going through text turns the entry into a plain json value, the same type as the expected one.
  EXPECT_EQ(json::parse(nintendo[0].dump()), expected) << nintendo[0].dump(1);
  const auto abc = excerpt()->search("ABC");
  ASSERT_EQ(abc.size(), 1u);
  ASSERT_EQ(abc[0]["senses"].size(), 2u);
  EXPECT_EQ(abc[0]["senses"][0]["_definitions_uk"], "American Broadcasting Company; ABC");
  EXPECT_EQ(abc[0]["senses"][1]["_pos_uk"], DictionaryEntry({"організація"}));
}

TEST(NameDictionary, BestNameOfASplitWordFollowsMecabsReading) {
  const auto& names = *excerpt();
  EXPECT_EQ(names.best("田中", "デンチュウ")->at("japanese")[0]["reading"], "でんちゅう");
  EXPECT_EQ(names.best("田中", "")->at("japanese")[0]["reading"], "たなか");
  // No 田中 is read ヨシダ, so best() falls back to the name that comes first without a reading.
  EXPECT_EQ(names.best("田中", "ヨシダ")->at("japanese")[0]["reading"], "たなか");
  // search() finds 渋谷 by this reading, but best() wants the written form to match.
  EXPECT_FALSE(names.best("しぶや", "シブヤ")) << "written so, not only read so";
  EXPECT_FALSE(names.best("吉田", ""));
}

TEST(NameDictionary, AMissingOrEmptyFileIsANamesError) {
  TempDir dir;
  // The first path does not exist and the second is a folder. Both must end in the same kind of
  // error, even with a cache folder given.
  for (const std::string& path : {dir.file("none"), dir.path()}) {
    try {
      NameDictionary::load(path, dir.file("cache"));
      ADD_FAILURE() << path;
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "NamesError") << e.what();
    }
  }
  // The file can be read, but its line has no slash and so yields no name. A dictionary without
  // names counts as a failure.
  write_text_file(dir.file("empty"), "no glosses on this line\n");
  EXPECT_THROW(NameDictionary::load(dir.file("empty")), VelmoriError);
}

// Works on a copy of the excerpt, so that a test may append to the source or damage the index
// without touching the fixture. The cache folder is not created here, so load() has to make it.
class NamesIndexFile : public testing::Test {
 protected:
  void SetUp() override {
    names = dir.file("enamdict");
    fs::copy_file(EXCERPT, names);
    cache = dir.file("cache/velmori_uk");
    index = cache + "/" + NameDictionary::INDEX_FILE_NAME;
  }
  std::string read_all(const std::string& path) { return read_text_file(path); }

  TempDir dir;
  std::string names, cache, index;
};

TEST_F(NamesIndexFile, BuiltOnceThenMappedWithTheSameAnswers) {
  const auto first = NameDictionary::load(names, cache);
  ASSERT_TRUE(fs::exists(index));
  // The load that builds the index already answers from the mapped file, as later loads do.
  EXPECT_TRUE(first->mapped());
  const auto stamp = fs::last_write_time(index);
  const auto second = NameDictionary::load(names, cache);
  EXPECT_TRUE(second->mapped());
  EXPECT_EQ(fs::last_write_time(index), stamp) << "a current file is not written again";
  for (const char* keyword : {"田中", "しぶや", "NHK", "はなこ", "任天堂"})
    EXPECT_EQ(second->search(keyword), excerpt()->search(keyword)) << keyword;
  EXPECT_EQ(second->size(), excerpt()->size());
  // The words' index of the same folder is another file, never read as this one.
  EXPECT_THROW(local_dict::index_file::Image(read_all(index)), VelmoriError);
}

// The names' index is shared with the file cache like the words': a file cut to nothing
// while in use is copied first, and the names found stay the same.
TEST_F(NamesIndexFile, SharedUntilCutThenCopiedWithTheSameAnswers) {
  NameDictionary::load(names, cache);
  const auto loaded = NameDictionary::load(names, cache);
  ASSERT_TRUE(loaded->mapped());
  std::vector<std::vector<DictionaryEntry>> before;
  const char* const keywords[] = {"田中", "しぶや", "NHK", "はなこ", "任天堂"};
  for (const char* keyword : keywords) before.push_back(loaded->search(keyword));
  // O_TRUNC empties the very file that is mapped, where a replacement under the same name would
  // leave the old contents alive. Reading a mapped page past the end of its file raises SIGBUS, so
  // the searches below must not touch the old mapping.
  const int fd = ::open(index.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(fs::file_size(index), 0u);
  for (std::size_t i = 0; i < std::size(keywords); ++i) EXPECT_EQ(loaded->search(keywords[i]), before[i]) << keywords[i];
}

TEST_F(NamesIndexFile, AChangedFileIsIndexedAgain) {
  NameDictionary::load(names, cache);
  // The escapes write the line in EUC-JP, the encoding of the source, while the text of this test
  // is UTF-8.
  std::ofstream(names, std::ios::app) << "\xB5\xC8\xC5\xC4 [\xA4\xE8\xA4\xB7\xA4\xC0] /(s) Yoshida/\n";  // 吉田 [よしだ]
  const auto changed = NameDictionary::load(names, cache);
  EXPECT_TRUE(changed->mapped());
  EXPECT_EQ(found(*changed, "吉田"), (std::vector<std::string>{"吉田【よしだ】"}));
  // Loads once more, to see that the new name is also found after the rebuild.
  EXPECT_EQ(found(*NameDictionary::load(names, cache), "吉田"), (std::vector<std::string>{"吉田【よしだ】"}));
}

TEST_F(NamesIndexFile, ADamagedFileIsMadeAgain) {
  NameDictionary::load(names, cache);
  const std::string good = read_all(index);
  // The places lie near the start, at byte 200, in the middle and near the end. Flipping one bit
  // keeps the file's size, so the damage has to be noticed from the contents.
  for (const std::size_t at : {std::size_t{3}, std::size_t{200}, good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    write_text_file(index, bad);
    const auto loaded = NameDictionary::load(names, cache);
    EXPECT_EQ(found(*loaded, "田中").size(), 3u) << at;
    // The rebuilt index equals the first byte for byte, so the same source must give the same
    // image.
    EXPECT_EQ(read_all(index), good) << "made again: " << at;
  }
  write_text_file(index, good.substr(0, good.size() / 2));
  EXPECT_EQ(found(*NameDictionary::load(names, cache), "渋谷").size(), 1u);
  EXPECT_EQ(read_all(index), good);
}

TEST_F(NamesIndexFile, AnIndexWhoseNamesPointOutsideItsTextIsRefused) {
  std::string image = excerpt()->image();
  EXPECT_NO_THROW(NameDictionary::from_index(image));
  // The first key's line offset, past the text, with the checksums made to match.
  namespace index_file = local_dict::index_file;
  // Subtracting the pointers gives the position of the keys within image, because the view points
  // into that same string. The patch below can then be made in place.
  const std::size_t keys = index_file::Image(image, index_file::NAMES_MAGIC).bytes(index_file::KEYS).data() - image.data();
  // Setting the first and the last of the four bytes makes the number at least 0x7F000000 in
  // either byte order, far beyond the text of this small excerpt.
  image[keys + 4] = '\x7F';
  image[keys + 7] = '\x7F';
  // Without new checksums the image would be refused for those, and the check of the offsets would
  // not be reached.
  local_dict::index_file::seal(image);
  EXPECT_THROW(NameDictionary::from_index(image), VelmoriError);
}

}  // namespace

namespace {

// Debian's ENAMDICT: indexed once into a file at most three times its size, then mapped,
// with the names a learner meets first.
TEST(RealEnamdict, IndexedIntoAFileAndSearched) {
  const std::string path = NameDictionary::ENAMDICT_PATH;
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package enamdict)";
  TempDir dir;
  const auto built = NameDictionary::load(path, dir.path());
  ASSERT_TRUE(built->mapped());
  EXPECT_GT(built->size(), 700000u);
  EXPECT_LE(fs::file_size(dir.file(NameDictionary::INDEX_FILE_NAME)), 3 * fs::file_size(path));
  // The second load finds the index left by the first and must give the usual answers from it.
  const auto names = NameDictionary::load(path, dir.path());
  EXPECT_TRUE(names->mapped());
  EXPECT_EQ(found(*names, "田中", 1), (std::vector<std::string>{"田中【たなか】"}));
  EXPECT_EQ(found(*names, "渋谷", 1, "シブヤ"), (std::vector<std::string>{"渋谷【しぶや】"}));
  EXPECT_EQ(found(*names, "新宿駅"), (std::vector<std::string>{"新宿駅【しんじゅくえき】"}));
  EXPECT_EQ(found(*names, "任天堂"), (std::vector<std::string>{"任天堂【にんてんどう】"}));
  EXPECT_EQ(found(*names, "ENAMDICT").size(), 0u);
}

}  // namespace

namespace {

// A crafted file with thousands of names written alike: the reading MeCab gives is looked
// for among the first MAX_BEST_CANDIDATES only, so one proper noun of a text costs no more.
TEST(NameDictionary, TheBestNameLooksAtABoundedNumberOfNamesWrittenAlike) {
  std::string text = "　？？？ /crafted/\n";
  const std::size_t count = NameDictionary::MAX_BEST_CANDIDATES * 8;
  for (std::size_t i = 0; i < count; ++i) text += "田中 [たなか] /(s) Tanaka/\n";
  // The one name with the wanted reading comes after eight times the bound of others. It has one
  // type like them, so the number of types does not lift it to the front.
  text += "田中 [でんちゅう] /(s) Denchuu/\n";
  // The reader takes EUC-JP, as ENAMDICT is written.
  std::string euc(text.size() * 2, '\0');
  UErrorCode status = U_ZERO_ERROR;
  // The buffer of twice the UTF-8 length is ample: these kana and kanji shrink from three bytes to
  // two, and ASCII stays at one. The returned length then cuts off the unused rest.
  const int32_t n = ucnv_convert("EUC-JP", "UTF-8", euc.data(), static_cast<int32_t>(euc.size()), text.data(),
                                 static_cast<int32_t>(text.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status));
  euc.resize(static_cast<std::size_t>(n));
  const auto names = NameDictionary::from_bytes(euc);
  ASSERT_TRUE(names);
  const auto best = names->best("田中", "デンチュウ");
  ASSERT_TRUE(best);
  // The match lies beyond the bound, so best() answers with the first name, as for a reading that
  // no name has.
  EXPECT_EQ(best->at("japanese")[0]["reading"], "たなか");
}

}  // namespace

#include "names/name_source.h"

#include <future>

namespace {

TEST(NameSourceClose, ClosingNeverWaitsForTheNamesLoader) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  {
    // The future is captured by value because the loader may still be waiting on it after the
    // source is gone.
    NameSource source([opened]() -> std::shared_ptr<const NameDictionary> {
      opened.wait();
      return nullptr;
    }, "crafted");
    // The loader is still blocked, so dictionary() must return empty at once instead of waiting.
    EXPECT_FALSE(source.dictionary());
  }  // would wait for ever for the gate if closing joined the loader
  // Opens the gate after the source has closed, so that the loader left behind can finish.
  gate.set_value();
}

}  // namespace
