// The cache file under process death and under two writers. A save writes its own temporary
// file and renames it over the cache, so a reader only ever finds a whole cache: the one
// before the save or the one after it.
#include "translation/translator.h"

#include "support/fake_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace {

// The keyless engine answered from memory.
class OfflineTranslator : public Translator {
 public:
  explicit OfflineTranslator(const std::string& cache) : Translator("", "", "free", config_for(cache)) {}

 private:
  static TranslatorConfig config_for(const std::string& cache) {
    TranslatorConfig c;
    c.cache_path = cache;
    c.free_origin = "http://127.0.0.1:9";
    c.pause = [](double) {};
    return c;
  }
  std::vector<std::string> _google_free(const std::vector<std::string>& batch) override {
    std::vector<std::string> out;
    for (const std::string& t : batch) out.push_back("переклад: " + t);
    return out;
  }
};

std::vector<std::string> texts(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(prefix + " " + std::to_string(i) + " — a gloss long enough to make the file a few megabytes");
  return out;
}

// Translates `work` with a cache file at `path`: one load and one save.
void translate_into(const std::string& path, const std::vector<std::string>& work) {
  OfflineTranslator t(path);
  t.translate_many(work);
}

std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path().string());
  return out;
}

using Clock = std::chrono::steady_clock;

// About 800 KB of cache.
constexpr std::size_t OLD_COUNT = 8000;

class CacheFileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache before and after one save that adds NEW to OLD, made here once.
    translate_into(path, texts("old", OLD_COUNT));
    old_bytes = read_text_file(path);
    const std::string scratch = dir.file("scratch.json");
    write_text_file(scratch, old_bytes);
    translate_into(scratch, new_texts);
    new_bytes = read_text_file(scratch);
    std::filesystem::remove(scratch);
    ASSERT_NE(old_bytes, new_bytes);
  }

  // A child that loads the cache, tells the parent through `signal_fd`, saves once and
  // tells it again.
  pid_t start_saver(int signal_fd) {
    pid_t pid = fork();
    if (pid == 0) {
      OfflineTranslator t(path);
      if (write(signal_fd, "s", 1) != 1) _exit(2);
      t.translate_many(new_texts);
      if (write(signal_fd, "e", 1) != 1) _exit(2);
      _exit(0);
    }
    return pid;
  }

  TempDir dir;
  std::string path = dir.file("cache.json");
  // One new text: the save of the whole cache is nearly all the child does after its signal.
  std::vector<std::string> new_texts = texts("new", 1);
  std::string old_bytes, new_bytes;
};

TEST_F(CacheFileFaultTest, KillDuringSaveLeavesTheOldOrTheNewCache) {
  // How long a save takes here, from the child's signal to its end.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = start_saver(fds[1]);
  ASSERT_GT(pid, 0);
  char byte;
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  const auto started = Clock::now();
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  const auto save_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(read_text_file(path), new_bytes);

  // Most of a save is spent building the text; the files change for a few milliseconds
  // only. Half the rounds kill at any moment of the save, the other half once the save
  // has begun to touch the files (a temporary file shows, or the cache itself changes),
  // after 10 us to 10 ms.
  std::mt19937 random(20241215);
  std::uniform_int_distribution<long long> any_moment(0, save_time.count() * 6 / 5);
  std::uniform_real_distribution<double> log_delay(1.0, 4.0);
  struct stat old_stat {};
  int old_seen = 0, new_seen = 0, temp_left = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_text_file(path, old_bytes);
    ASSERT_EQ(stat(path.c_str(), &old_stat), 0);
    pid = start_saver(fds[1]);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    if (round % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(any_moment(random)));
    } else {
      auto files_touched = [&] {
        struct stat now {};
        return !temp_files(dir.path()).empty() || stat(path.c_str(), &now) != 0 ||
               now.st_ino != old_stat.st_ino || now.st_size != old_stat.st_size ||
               now.st_mtim.tv_nsec != old_stat.st_mtim.tv_nsec;
      };
      int done = 0;  // the child may finish before a poll sees anything
      while (!files_touched() && ioctl(fds[0], FIONREAD, &done) == 0 && done == 0) {
      }
      std::this_thread::sleep_for(
          std::chrono::microseconds(static_cast<long long>(std::pow(10.0, log_delay(random)))));
    }
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Drop the child's end signal, if it got that far.
    int waiting = 0;
    ASSERT_EQ(ioctl(fds[0], FIONREAD, &waiting), 0);
    if (waiting > 0) ASSERT_EQ(read(fds[0], &byte, 1), 1);

    const std::string now = read_text_file(path);
    ASSERT_TRUE(now == old_bytes || now == new_bytes) << "a torn cache of " << now.size() << " bytes";
    (now == old_bytes ? old_seen : new_seen)++;
    // A save cut short may leave its temporary file behind: never read, and removed by the
    // next start, since its writer is gone.
    temp_left += static_cast<int>(temp_files(dir.path()).size());
    OfflineTranslator reader(path);
    EXPECT_EQ(reader.cache_size(), now == old_bytes ? OLD_COUNT : OLD_COUNT + 1);
    EXPECT_EQ(temp_files(dir.path()), std::vector<std::string>{});
  }
  close(fds[0]);
  close(fds[1]);
  std::printf("save %lld us; after a kill: old cache %d, new cache %d, temporary file left %d\n",
              static_cast<long long>(save_time.count()), old_seen, new_seen, temp_left);
}

// At start-up a temporary file of the cache whose writer has ended is removed; one whose writer
// still runs is kept, and so is every file that only looks like one.
TEST(CacheTempFilesTest, StartUpRemovesOnlyTheFilesOfEndedWriters) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  // A writer that runs until it is killed, its temporary file half written.
  const pid_t writer = fork();
  if (writer == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(writer, 0);
  const std::string pid = std::to_string(writer);
  const std::string own = path + ".tmp." + std::to_string(getpid()) + ".7";
  const std::vector<std::string> kept = {
      own,  // this process is a running writer too
      path + ".tmp",
      path + ".tmp.x.1",
      path + ".tmp." + pid,
      path + ".tmp." + pid + ".",
      path + ".tmp." + pid + ".0.old",
      path + ".tmp." + pid + ".1x",
      path + ".tmp.-" + pid + ".0",
      dir.file("other.json.tmp." + pid + ".0"),
  };
  const std::vector<std::string> written_by_writer = {path + ".tmp." + pid + ".0", path + ".tmp." + pid + ".12"};
  for (const auto& f : kept) write_text_file(f, "{\"half");
  for (const auto& f : written_by_writer) write_text_file(f, "{\"half");

  { OfflineTranslator start(path); }
  for (const auto& f : written_by_writer) EXPECT_TRUE(std::filesystem::exists(f)) << f << " of a running writer";

  ASSERT_EQ(kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  { OfflineTranslator start(path); }
  for (const auto& f : written_by_writer) EXPECT_FALSE(std::filesystem::exists(f)) << f << " of an ended writer";
  for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

// Two program instances save the same cache over and over at the same moments. Small
// caches keep each save short, so the two writers' file work overlaps often.
TEST(CacheFileTwoWritersTest, SavingAtOnceNeverTearsTheFile) {
  constexpr int SAVES = 60;
  TempDir dir;
  const std::string path = dir.file("cache.json");
  translate_into(path, texts("old", 200));
  const std::string old_bytes = read_text_file(path);

  // Both writers load the old cache before either saves: each says so on `ready`.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  auto writer = [&](const std::string& name) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(ready[0]);
      OfflineTranslator t(path);
      if (write(ready[1], "r", 1) != 1) _exit(2);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(2);
      for (int i = 0; i < SAVES; ++i) t.translate_many({name + " " + std::to_string(i)});
      _exit(0);
    }
    return pid;
  };
  const pid_t a = writer("writer A"), b = writer("writer B");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  close(go[0]);
  close(ready[1]);
  char loaded[2];
  for (std::size_t got = 0; got < sizeof loaded;) {
    const ssize_t n = read(ready[0], loaded + got, sizeof loaded - got);
    ASSERT_GT(n, 0) << "a writer died before loading the cache";
    got += static_cast<std::size_t>(n);
  }
  close(ready[0]);
  ASSERT_EQ(write(go[1], "ab", 2), 2);
  close(go[1]);

  // Read while they write: every read is a whole cache that starts with the old members.
  const std::string old_members = old_bytes.substr(0, old_bytes.size() - 1);
  int reads = 0;
  int status_a = -1, status_b = -1;
  while (status_a < 0 || status_b < 0) {
    const std::string now = read_text_file(path);
    ++reads;
    ASSERT_EQ(now.compare(0, old_members.size(), old_members), 0) << "read " << reads << ": " << now.size() << " bytes";
    const auto parsed = nlohmann::json::parse(now, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << "read " << reads << " is no whole cache";
    int status;
    if (status_a < 0 && waitpid(a, &status, WNOHANG) == a) status_a = status;
    if (status_b < 0 && waitpid(b, &status, WNOHANG) == b) status_b = status;
  }
  ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
  ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);

  // The last rename wins: the file is one writer's last save, whole.
  auto last_save_of = [&](const std::string& name) {
    const std::string scratch = dir.file("scratch-" + name);
    write_text_file(scratch, old_bytes);
    {
      OfflineTranslator t(scratch);
      for (int i = 0; i < SAVES; ++i) t.translate_many({name + " " + std::to_string(i)});
    }
    std::string bytes = read_text_file(scratch);
    std::filesystem::remove(scratch);
    return bytes;
  };
  const std::string final_bytes = read_text_file(path);
  EXPECT_TRUE(final_bytes == last_save_of("writer A") || final_bytes == last_save_of("writer B"))
      << final_bytes.size() << " bytes";
  // Every save renamed its own temporary file away.
  EXPECT_EQ(temp_files(dir.path()), std::vector<std::string>{});
  std::printf("%d whole reads while two writers saved %d times each\n", reads, SAVES);
}

}  // namespace
