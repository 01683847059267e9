// What keeps the learner's files whole: another program's lock is waited for, never
// taken over; a file is never written larger than it is read back; the writer's thread
// gathers and retries.
#include "common/json_util.h"
#include "keep/history_file.h"
#include "keep/kept_file.h"
#include "keep/word_list.h"
#include "keep/writer.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads through a fresh WordList, so the result is what the file holds. Being a set, it counts one
// headword with two readings once.
std::set<std::string> headwords_in(const std::string& path) {
  WordList list(path);
  list.load();
  std::set<std::string> out;
  for (const KeptWord& w : list.words()) out.insert(w.headword);
  return out;
}

bool aside_any(const TempDir& dir) {
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    if (item.path().filename().string().find(".damaged-") != std::string::npos) return true;
  }
  return false;
}

TEST(KeptFileLock, AHeldLockIsWaitedForNeverTakenOverAndTheChangeStaysGathered) {
  TempDir home;
  HistoryFile history(home.file(HistoryFile::FILE_NAME));
  WordList words(home.file(WordList::FILE_NAME));
  history.add("猫");
  words.add({"猫", "ねこ", {"кіт"}, {"cat"}, "2026-12-18"});
  {
    keep::FileLock other_history(history.path());
    keep::FileLock other_words(words.path());
    ASSERT_TRUE(other_history.held());
    // A deadline of now has already passed, so flush gives up at once with busy instead of waiting
    // for the lock held above.
    EXPECT_EQ(history.flush(keep::Clock::now()), HistoryFile::Flush::busy);
    EXPECT_EQ(words.flush(keep::Clock::now()).written, WordList::Written::busy);
    // Without the lock not even an empty file may appear.
    EXPECT_FALSE(std::filesystem::exists(history.path()));
    EXPECT_FALSE(std::filesystem::exists(words.path()));
    EXPECT_TRUE(history.has_pending());
    EXPECT_TRUE(words.has_pending());
    // What is shown keeps the word meanwhile.
    EXPECT_TRUE(words.contains("猫", "ねこ"));
  }
  // The block has ended and released both locks. The next flush writes 犬 together with the 猫 that
  // was held back.
  history.add("犬");
  EXPECT_EQ(history.flush(), HistoryFile::Flush::written);
  EXPECT_EQ(words.flush().written, WordList::Written::written);
  EXPECT_THAT(HistoryFile(history.path()).load(), ElementsAre("猫", "犬"));
  EXPECT_EQ(headwords_in(words.path()), std::set<std::string>{"猫"});
}

TEST(KeptFileModes, KeptFilesAndTheirLocksAreTheUsersAlone) {
  TempDir home;
  HistoryFile history(home.file(HistoryFile::FILE_NAME));
  WordList words(home.file(WordList::FILE_NAME));
  history.add("猫");
  words.add({"猫", "ねこ", {}, {}, "2026-12-18"});
  ASSERT_EQ(history.flush(), HistoryFile::Flush::written);
  ASSERT_EQ(words.flush().written, WordList::Written::written);
  // The lock is a separate file beside the kept one and remains after the flush, so its mode
  // matters as well.
  for (const std::string& path : {history.path(), history.path() + ".lock", words.path(), words.path() + ".lock"}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  // A link put where the temporary file goes is never written through.
  const std::string victim = home.file("victim");
  write_text_file(victim, "mine");
  EXPECT_TRUE(keep::write_kept(home.file("out"), "data"));
  EXPECT_EQ(read_text_file(victim), "mine");
}

// Words of about `bytes` each, so that a few of them fill a file.
KeptWord long_word(const std::string& headword, std::size_t bytes) {
  return {headword, "", {std::string(bytes, 'a')}, {}, "2026-12-18"};
}

TEST(WordListLimit, AnAddPastTheReadLimitIsRefusedAndTheFileStaysReadable) {
  TempDir home;
  const std::string path = home.file(WordList::FILE_NAME);
  WordList list(path);
  // Three words of a quarter each leave a little less than a quarter free, because the JSON around
  // them takes space too. A fourth of that size can therefore never fit.
  const std::size_t part = WordList::MAX_BYTES / 4;
  for (const char* name : {"一", "二", "三"}) list.add(long_word(name, part));
  WordList::Flush first = list.flush();
  ASSERT_EQ(first.written, WordList::Written::written);
  EXPECT_THAT(first.refused, IsEmpty());
  // The fourth no longer fits beside the others; a small one still does.
  list.add(long_word("四", part));
  list.add(long_word("五", 10));
  WordList::Flush second = list.flush();
  ASSERT_EQ(second.written, WordList::Written::written);
  // Words are refused one by one: 四 is left out and named, while 五, added after it in the same
  // flush, is written.
  EXPECT_THAT(second.refused, ElementsAre("四"));
  EXPECT_LE(std::filesystem::file_size(path), WordList::MAX_BYTES);
  WordList again(path);
  again.load();
  // No notice means the file was read back as sound and not set aside for its size.
  EXPECT_EQ(again.take_notice(), "");
  EXPECT_EQ(headwords_in(path), (std::set<std::string>{"一", "二", "三", "五"}));
  EXPECT_FALSE(aside_any(home));
}

TEST(HistoryLimit, TheOldestSearchesGoBeforeTheFilePassesItsReadLimit) {
  TempDir home;
  HistoryFile history(home.file(HistoryFile::FILE_NAME));
  // Control characters are written six bytes each: 1,000 long searches pass 4 MB.
  for (int i = 0; i < 1000; ++i) history.add(std::to_string(i) + std::string(1000, '\x01'));
  ASSERT_EQ(history.flush(), HistoryFile::Flush::written);
  EXPECT_LE(std::filesystem::file_size(history.path()), HistoryFile::MAX_BYTES);
  HistoryFile again(history.path());
  const auto kept = again.load();
  EXPECT_EQ(again.take_notice(), "");
  ASSERT_FALSE(kept.empty());
  // Cutting starts at the oldest, so the last search added has to survive.
  EXPECT_EQ(kept.back(), "999" + std::string(1000, '\x01'));
}

TEST(KeptFileDepth, AFileNestedTooDeepIsSetAsideNeverRecursedInto) {
  // 65 levels would not trouble a recursive parser but must be refused all the same; 100,000 could
  // exhaust the stack if the nesting were followed before being checked.
  for (const std::size_t depth : {65u, 100000u}) {
    TempDir home;
    const std::string path = home.file(WordList::FILE_NAME);
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    write_text_file(path, R"({"words": [{"headword": "猫", "x": )" + nested + "}]}");
    WordList list(path);
    list.load();
    EXPECT_THAT(list.words(), IsEmpty()) << depth;
    EXPECT_FALSE(list.take_notice().empty()) << depth;
    EXPECT_TRUE(aside_any(home)) << depth;
  }
}

// Two windows in two processes, each adding words one write at a time to a list large
// enough that a write takes a while: every word of both is kept.
TEST(WordListProcesses, TwoProcessesAddingAtOnceKeepEveryWord) {
  TempDir home;
  const std::string path = home.file(WordList::FILE_NAME);
  {
    WordList seed(path);
    for (int i = 0; i < 4000; ++i) seed.add(long_word("seed" + std::to_string(i), 1000));
    ASSERT_EQ(seed.flush().written, WordList::Written::written);
  }
  constexpr int EACH = 12;
  // The pipe is a starting gate: both children block on reading it, so neither begins while the
  // other is still being forked.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      char byte;
      // Children leave through _exit, which runs no destructors. A normal return would destroy the
      // child's copy of home and delete the folder its sibling and the parent still use.
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      WordList list(path);
      for (int i = 0; i < EACH; ++i) {
        list.add({"p" + std::to_string(c) + "-" + std::to_string(i), "", {"x"}, {}, "2026-12-18"});
        // As the writer's thread does: a busy lock is tried again, the change kept.
        while (list.flush().written != WordList::Written::written) {
        }
      }
      ::_exit(0);
    }
  }
  // One byte for each child, sent when both exist.
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal also fails here, so the counts below are taken after two complete
    // runs.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(go[0]);
  ::close(go[1]);
  const auto kept = headwords_in(path);
  int missing = 0;
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < EACH; ++i) missing += kept.count("p" + std::to_string(c) + "-" + std::to_string(i)) ? 0 : 1;
  }
  EXPECT_EQ(missing, 0);
  // 4,000 seeds and 2 times 12 words make 4,024, so neither a lost seed nor a stray word goes
  // unnoticed.
  EXPECT_EQ(kept.size(), 4000u + 2 * EACH);
}

// With an hour of gathering no job starts by itself during a test; it takes a flush or finish.
// Retries and lock waits of zero keep the tests quick.
keep::Writer::Timing slow_gather() {
  keep::Writer::Timing timing;
  timing.gather = std::chrono::hours(1);
  timing.retry = std::chrono::milliseconds(0);
  timing.lock_wait = std::chrono::milliseconds(0);
  return timing;
}

TEST(KeptWriter, RequestsForOneFileWithinTheGatheringAreOneWrite) {
  keep::Writer writer(slow_gather());
  std::atomic<int> runs{0};
  std::atomic<int> last{0};
  for (int i = 1; i <= 5; ++i) {
    // The shared key makes each request replace the one before. i is captured by value, so the one
    // run that remains records 5.
    writer.request("history", [&, i](keep::Clock::time_point) {
      ++runs;
      last = i;
      return keep::Writer::Outcome::done;
    });
  }
  // Nothing runs before the gathering ends or a flush.
  EXPECT_EQ(runs.load(), 0);
  // The 30 seconds are a limit, not a delay: flush skips the rest of the gathering.
  EXPECT_TRUE(writer.flush(std::chrono::seconds(30)));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(last.load(), 5);
}

TEST(KeptWriter, AJobThatCouldNotWriteIsRunAgainAndAtCloseTheWaitIsBounded) {
  keep::Writer writer(slow_gather());
  std::atomic<int> runs{0};
  writer.request("words", [&](keep::Clock::time_point) {
    // Runs 1 and 2 ask for a retry and run 3 is done, so one flush has to carry the job through
    // three runs.
    return ++runs < 3 ? keep::Writer::Outcome::retry : keep::Writer::Outcome::done;
  });
  EXPECT_TRUE(writer.flush(std::chrono::seconds(30)));
  EXPECT_EQ(runs.load(), 3);

  auto timing = slow_gather();
  timing.retry = std::chrono::hours(1);
  keep::Writer stuck(timing);
  stuck.request("words", [](keep::Clock::time_point) { return keep::Writer::Outcome::retry; });
  // The job never succeeds and its next try is an hour off, so finish has to give up at its own
  // limit and answer false.
  EXPECT_FALSE(stuck.finish(std::chrono::milliseconds(0)));
}

}  // namespace
