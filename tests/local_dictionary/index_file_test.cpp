// The index kept as a file: searched in place with the answers of the in-memory build, made
// again when what it was built from changes, and never trusted when it is damaged or hostile.
#include "local_dictionary/index_file.h"
#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "judgement.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace index_file = local_dict::index_file;

const std::string EXCERPT = std::string(VELMORI_FIXTURES_DIR) + "/edict_excerpt.euc-jp";

const std::vector<std::string> KEYWORDS = {
    "犬", "いぬ", "inu", "dog", "dogs", "to go", "行きます", "食べなかった", "たべ", "猫", "ネコ", "高くない",
    "勉強する", "benkyou", "ゆうがた", "夕方", "今日は猫を食べた", "いさぎよい", "ワンコ", "xyz", "", "a",
};

// What a learner sees of each keyword: both pages and the completions.
std::vector<std::string> answers(const LocalDictionary& d, const std::vector<std::string>& keywords) {
  std::vector<std::string> out;
  for (const std::string& k : keywords) {
    out.push_back(k + " → " + d.api_page(k, 1).dump() + d.api_page(k, 2).dump());
    std::string completions;
    for (const std::string& c : d.completions(k)) completions += c + "|";
    out.push_back(k + " completes " + completions);
  }
  return out;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A copy of the excerpt and a cache folder, both the test's own.
class IndexFile : public testing::Test {
 protected:
  void SetUp() override {
    edict = dir.file("edict");
    fs::copy_file(EXCERPT, edict);
    cache = dir.file("cache/velmori_uk");
    index = cache + "/" + LocalDictionary::INDEX_FILE_NAME;
  }
  std::shared_ptr<const LocalDictionary> load(const std::string& mecab = LocalDictionary::MECAB_DIR) {
    return LocalDictionary::load(edict, mecab, cache);
  }
  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(cache))
      if (f.path().filename() != LocalDictionary::INDEX_FILE_NAME) out.push_back(f.path().string());
    return out;
  }

  TempDir dir;
  std::string edict, cache, index;
};

TEST_F(IndexFile, BuiltOnceThenSearchedInPlaceWithTheSameAnswers) {
  const auto in_memory = LocalDictionary::load(edict);
  EXPECT_FALSE(in_memory->mapped());
  const auto first = load();
  ASSERT_TRUE(fs::exists(index));
  EXPECT_TRUE(first->mapped());
  EXPECT_TRUE(temp_files().empty());
  const auto stamp = fs::last_write_time(index);
  const auto second = load();
  EXPECT_TRUE(second->mapped());
  EXPECT_EQ(fs::last_write_time(index), stamp) << "a current file is not written again";
  EXPECT_EQ(answers(*second, KEYWORDS), answers(*in_memory, KEYWORDS));
  EXPECT_EQ(answers(*first, KEYWORDS), answers(*in_memory, KEYWORDS));
  EXPECT_EQ(second->missing(), in_memory->missing());
  EXPECT_EQ(second->entry_count(), in_memory->entry_count());
  EXPECT_LT(second->owned_bytes(), 1024u) << "the file's pages are the file cache's, and no arrays of its own";
}

TEST_F(IndexFile, AChangedDictionaryOrMecabIsIndexedAgain) {
  load();
  const std::string before = read_all(index);
  // One more word, written in the same second: the size tells.
  std::ofstream(edict, std::ios::app) << "\xB8\xA4 [\xA4\xA4\xA4\xCC] /(n) hound/\n";
  const auto changed = load();
  EXPECT_TRUE(read_all(index) != before);
  EXPECT_TRUE(changed->mapped());
  EXPECT_EQ(answers(*changed, {"hound"}), answers(*LocalDictionary::load(edict), {"hound"}));
  // The same size, a later time.
  const std::string after_add = read_all(index);
  fs::last_write_time(edict, fs::last_write_time(edict) + std::chrono::hours(1));
  load();
  EXPECT_NE(index_file::Image(read_all(index)).origin(), index_file::Image(after_add).origin());
  // Another MeCab dictionary (none): the ranks were built from it.
  const auto without_mecab = LocalDictionary::load(edict, "", cache);
  EXPECT_TRUE(without_mecab->mapped());
  EXPECT_EQ(answers(*without_mecab, KEYWORDS), answers(*LocalDictionary::load(edict, ""), KEYWORDS));
  EXPECT_EQ(without_mecab->missing(), LocalDictionary::load(edict, "")->missing());
}

// Without MeCab's dictionary, which would take most of the time of each load.
TEST_F(IndexFile, DamagedFilesAreNeverTrustedAndAreMadeAgain) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const std::string good = read_all(index);
  ASSERT_GT(good.size(), 4096u);
  std::vector<std::pair<std::string, std::string>> damaged = {
      {"empty", ""},
      {"header cut", good.substr(0, 100)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"not an index", std::string(good.size(), 'x')},
  };
  // One bit flipped at spread points: the header, every section, the padding between them.
  for (std::size_t at = 0; at < good.size(); at += good.size() / 97 + 1) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    damaged.emplace_back("bit flipped at " + std::to_string(at), flipped);
  }
  // The format number of another version, with a header that is otherwise whole.
  std::string other_format = good;
  other_format[8] = static_cast<char>(other_format[8] + 1);
  index_file::seal(other_format);
  damaged.emplace_back("another format", other_format);
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    write_all(index, bytes);
    const auto d = load("");
    EXPECT_TRUE(d->mapped());
    // Compared whole, not printed: the file is binary.
    EXPECT_TRUE(read_all(index) == good) << "made again, byte for byte";
    EXPECT_EQ(answers(*d, KEYWORDS), reference);
  }
}

// Offsets that point outside their arrays, behind checksums that match: what a hostile file
// holds. Each array's values are overwritten with large numbers in turn.
TEST_F(IndexFile, HostileOffsetsBehindGoodChecksumsAreRejected) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const std::string good = read_all(index);
  const index_file::Image image(good);
  for (std::uint32_t s = index_file::LINES; s < index_file::SECTION_COUNT; ++s) {
    const auto section = static_cast<index_file::Section>(s);
    if (section == index_file::KEY_TEXT || section == index_file::COMMON || section == index_file::RANK ||
        section == index_file::KANJI_USES)
      continue;  // values, not offsets: any value is safe
    SCOPED_TRACE(s);
    std::string hostile = good;
    const auto offset = static_cast<std::size_t>(image.bytes(section).data() - good.data());
    std::memset(hostile.data() + offset, 0x7F, std::min<std::size_t>(image.bytes(section).size(), 64));
    index_file::seal(hostile);
    ASSERT_NO_THROW(index_file::Image{hostile}) << "the checksums match";
    write_all(index, hostile);
    const auto d = load("");
    EXPECT_TRUE(read_all(index) == good) << "made again, byte for byte";
    EXPECT_EQ(answers(*d, KEYWORDS), reference);
  }
}

TEST_F(IndexFile, WithoutAWritableFolderTheIndexStaysInMemory) {
  write_all(dir.file("plain-file"), "x");
  const auto d = LocalDictionary::load(edict, LocalDictionary::MECAB_DIR, dir.file("plain-file") + "/velmori_uk");
  EXPECT_FALSE(d->mapped());
  EXPECT_EQ(answers(*d, KEYWORDS), answers(*LocalDictionary::load(edict), KEYWORDS));
  EXPECT_EQ(d->missing(), LocalDictionary::load(edict)->missing());
}

TEST_F(IndexFile, TheTemporaryFileOfAWriterThatDiedIsRemovedAtTheNextBuild) {
  fs::create_directories(cache);
  const long long dead = 2147483000;  // above any pid_max: no such process
  const std::string leftover = index + ".tmp-" + std::to_string(dead) + "-0-1";
  const std::string running = index + ".tmp-" + std::to_string(getpid()) + "-7-1";
  write_all(leftover, "cut short");
  write_all(running, "being written");
  load("");
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(running)) << "a writer that still runs keeps its file";
}

TEST_F(IndexFile, TwoBuildersAtOnceLeaveOneGoodFile) {
  std::shared_ptr<const LocalDictionary> a, b;
  std::thread other([&] { a = load(); });
  b = load();
  other.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(answers(*a, KEYWORDS), answers(*b, KEYWORDS));
  EXPECT_TRUE(temp_files().empty());
  EXPECT_NO_THROW(index_file::Image{read_all(index)});
  EXPECT_TRUE(load()->mapped());
}

// The file changed under a program that runs: cut to nothing (": > edict.index"), or its keys
// overwritten in place (a backup restored with cp). A mapped file faulted (SIGBUS) or led the
// search through wild offsets.
TEST_F(IndexFile, AFileChangedInPlaceWhileInUseNeverReachesASearch) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const auto truncated = load("");
  ASSERT_TRUE(truncated->mapped());
  EXPECT_FALSE(truncated->search("いぬ", 1).entries.empty());
  {
    const int fd = ::open(index.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_EQ(fs::file_size(index), 0u);
  EXPECT_EQ(answers(*truncated, KEYWORDS), reference);

  load("");  // made again
  const auto overwritten = load("");
  ASSERT_TRUE(overwritten->mapped());
  const std::string good = read_all(index);
  const index_file::Image image(good);
  for (const auto section : {index_file::KEYS, index_file::MEMBERS, index_file::LINES}) {
    const auto offset = image.bytes(section).data() - good.data();
    std::fstream file(index, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file << std::string(image.bytes(section).size(), '\x7F');
  }
  EXPECT_EQ(answers(*overwritten, KEYWORDS), reference);
}

// Two in-memory copies of the index files were most of the window's memory: the file is now
// shared with the file cache under a read lease, and copied into the program's own memory
// only when another program (here a child process) opens it for writing; that writer goes on
// once the copy is made, and every answer stays the same.
TEST_F(IndexFile, SharedWithTheFileCacheUntilAWriterComes) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const auto first = load("");
  const auto second = load("");  // two readers share one file
  const auto size = fs::file_size(index);
  ASSERT_TRUE(first->mapped() && second->mapped());
  EXPECT_LT(first->owned_bytes(), size / 2) << "the file's bytes are the file cache's, not a copy";
  EXPECT_EQ(answers(*first, KEYWORDS), reference);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(index.c_str(), O_WRONLY | O_TRUNC);
    _exit(fd >= 0 && ::write(fd, "x", 1) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer went on";
  ASSERT_EQ(fs::file_size(index), 1u);
  EXPECT_GE(first->owned_bytes(), size);
  EXPECT_GE(second->owned_bytes(), size);
  EXPECT_EQ(answers(*first, KEYWORDS), reference);
  EXPECT_EQ(answers(*second, KEYWORDS), reference);
}

// Searches under way on other threads while the file is cut: the copy is put in the mapping's
// place, so a search sees the same bytes before, during and after.
TEST_F(IndexFile, SearchesUnderWayWhileTheFileIsCutSeeTheSameAnswers) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const auto d = load("");
  ASSERT_TRUE(d->mapped());
  std::atomic<bool> cut{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> searches;
  for (int t = 0; t < 2; ++t)
    searches.emplace_back([&] {
      // Rounds until the file is cut, and one whole round after.
      for (bool last = false; !last;) {
        last = cut.load();
        if (answers(*d, KEYWORDS) != reference) ++wrong;
      }
    });
  const int fd = ::open(index.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  cut = true;
  for (auto& t : searches) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answers(*d, KEYWORDS), reference);
}

// Where no lease can be had (here: the file is open for writing when the program starts), the
// file is read whole as before, and a change through that open never reaches a search.
TEST_F(IndexFile, AFileOpenForWritingIsReadWhole) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  load("");
  const int fd = ::open(index.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const auto d = load("");
  ASSERT_TRUE(d->mapped());
  EXPECT_GE(d->owned_bytes(), fs::file_size(index));
  const std::string junk(4096, '\x7F');
  EXPECT_EQ(::pwrite(fd, junk.data(), junk.size(), 512), static_cast<ssize_t>(junk.size()));
  ::close(fd);
  EXPECT_EQ(answers(*d, KEYWORDS), reference);
}

// A FIFO at the index's path blocked the open for ever, and with it every search.
TEST_F(IndexFile, AFifoInTheFilesPlaceIsNoIndex) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  fs::create_directories(cache);
  fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
  const auto d = load("");
  EXPECT_EQ(answers(*d, KEYWORDS), reference);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index))) << "made again in its place";
}

// The folder is made private, and one that others could change, or a link in its place, is
// not used: the index stays in memory and nothing is written there.
TEST_F(IndexFile, OnlyAPrivateFolderOfTheUsersOwnHoldsTheIndex) {
  const auto reference = answers(*LocalDictionary::load(edict, ""), KEYWORDS);
  {
    const auto made = load("");
    EXPECT_TRUE(made->mapped());
    const auto mode = [](const std::string& path) { return static_cast<int>(fs::status(path).permissions() & fs::perms::all); };
    EXPECT_EQ(mode(cache), 0700);
    EXPECT_EQ(mode(index), 0600);
  }
  struct Case {
    const char* name;
    std::function<bool(const std::string& folder)> make;  // false: cannot be made here
  };
  const std::string elsewhere = dir.file("elsewhere");
  const Case cases[] = {
      {"writable by all", [](const std::string& f) { return fs::create_directories(f), fs::permissions(f, fs::perms::all), true; }},
      {"writable by the group",
       [](const std::string& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_all | fs::perms::group_all);
         return true;
       }},
      {"a link to a private folder",
       [&](const std::string& f) {
         fs::create_directories(elsewhere);
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, f);
         return true;
       }},
      {"another user's",
       [](const std::string& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms::owner_all);
         return ::geteuid() == 0 && ::chown(f.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file(std::string("hostile/") + c.name);
    fs::create_directories(fs::path(folder).parent_path());
    if (!c.make(folder)) continue;
    const auto d = LocalDictionary::load(edict, "", folder);
    EXPECT_FALSE(d->mapped());
    EXPECT_EQ(answers(*d, KEYWORDS), reference);
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing written there";
    fs::remove_all(folder);
  }
}

// An index file that is a link, or another user's, is not read: it is made again in its place.
TEST_F(IndexFile, AnIndexFileThatIsALinkOrAnotherUsersIsNotRead) {
  load("");
  const std::string good = read_all(index);
  const std::string target = dir.file("target.index");
  write_all(target, good);
  fs::remove(index);
  fs::create_symlink(target, index);
  const auto through_link = load("");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index))) << "made again in the link's place";
  EXPECT_TRUE(read_all(target) == good);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(index.c_str(), 65534, 65534), 0);
    const auto stamp = fs::last_write_time(index);
    load("");
    struct stat st {};
    ASSERT_EQ(::stat(index.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "made again as the user's own";
    (void)stamp;
  }
}

TEST_F(IndexFile, AFirstLoadIsSearchableBeforeItsFileIsWritten) {
  std::shared_ptr<const LocalDictionary> early;
  LocalDictionary::LoadSteps steps;
  steps.ready = [&](std::shared_ptr<const LocalDictionary> d) {
    EXPECT_FALSE(fs::exists(index)) << "told only after the file was written";
    early = std::move(d);
  };
  const auto loaded = LocalDictionary::load(edict, LocalDictionary::MECAB_DIR, cache, steps);
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->mapped());
  EXPECT_TRUE(loaded->mapped());
  EXPECT_EQ(answers(*early, KEYWORDS), answers(*loaded, KEYWORDS));
  EXPECT_EQ(early->missing(), loaded->missing());
}

TEST_F(IndexFile, AStoppedLoadLeavesNoPartOfAFileWhereverItStops) {
  const auto expected = answers(*LocalDictionary::load(edict, ""), {"犬", "dog"});
  // Stopped at the first point it asks, then at each later one, until it asks no more.
  std::vector<bool> written;  // whether a file was left, by the point of the stop
  for (int allowed = 0; allowed < 100; ++allowed) {
    SCOPED_TRACE(allowed);
    std::error_code ignored;
    fs::remove(index, ignored);
    int asked = 0;
    LocalDictionary::LoadSteps steps;
    steps.stopped = [&] { return asked++ >= allowed; };
    const auto d = LocalDictionary::load(edict, "", cache, steps);
    EXPECT_EQ(answers(*d, {"犬", "dog"}), expected);
    if (fs::exists(cache)) {
      EXPECT_TRUE(temp_files().empty());
    }
    if (asked <= allowed) {
      EXPECT_TRUE(d->mapped()) << "never stopped: the file is written and searched in place";
      ASSERT_GT(written.size(), 3u) << "the writing asks between its sections";
      // Only a stop after the rename leaves the file, whole.
      written.pop_back();
      EXPECT_EQ(std::count(written.begin(), written.end(), true), 0);
      return;
    }
    EXPECT_FALSE(d->mapped());
    written.push_back(fs::exists(index));
    if (written.back()) {
      EXPECT_NO_THROW(index_file::Image{read_all(index)});
    }
  }
  ADD_FAILURE() << "the load never ended without a stop";
}

TEST(IndexFileChecksum, PiecesGiveTheChecksumOfTheWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  for (std::size_t cut : {0, 1, 7, 31, 32, 33, 100, 299, 300}) {
    index_file::Checksum sum;
    sum.update(std::string_view(text).substr(0, cut));
    sum.update(std::string_view(text).substr(cut));
    EXPECT_EQ(sum.finish(), index_file::checksum(text)) << cut;
  }
  EXPECT_NE(index_file::checksum(text), index_file::checksum(text.substr(1)));
  EXPECT_NE(index_file::checksum(std::string(8, '\0')), index_file::checksum(std::string(16, '\0')));
  // An empty section is an empty view, which may have no data at all.
  index_file::Checksum empty;
  empty.update({});
  empty.update(std::string_view(text).substr(0, 5));
  empty.update({});
  EXPECT_EQ(empty.finish(), index_file::checksum(text.substr(0, 5)));
}

}  // namespace
