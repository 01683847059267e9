/*
 * Checks the platform helpers against the running system: its environment, password database,
 * processes and files. The home and cache tests change variables of the whole test process, which
 * later tests share, so they put the old values back. The process and core dump tests fork, and
 * the child reports through its exit status.
 */
#include "common/platform.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// HOME as a case wants it, and back as it was afterwards.
class HomeVariable {
 public:
  // No value unsets HOME, while an empty string leaves it set but empty; the tests need both
  // cases.
  explicit HomeVariable(const std::optional<std::string>& value) {
    // Copied, because the pointer from getenv may not outlive the next change of the variable.
    if (const char* old = std::getenv("HOME")) _old = old;
    if (value)
      setenv("HOME", value->c_str(), 1);
    else
      unsetenv("HOME");
  }
  ~HomeVariable() {
    // A HOME that was not set before is removed again, not left behind empty.
    if (_old)
      setenv("HOME", _old->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::optional<std::string> _old;
};

TEST(PlatformHomeTest, HomeVariableWhenSetElseTheAccountsHomeFolder) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr) << "this account has no entry in the password database";
  // Copied, since getpwuid returns shared storage that a later call may overwrite.
  const std::string account = entry->pw_dir;
  ASSERT_FALSE(account.empty());

  const struct {
    const char* name;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {"set", "/srv/somebody", "/srv/somebody"},
      {"set with a final slash", "/srv/somebody/", "/srv/somebody/"},
      {"unset", std::nullopt, account},
      {"empty", "", account},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so HOME is restored before the next case sets it.
    HomeVariable home(c.home);
    EXPECT_EQ(platform::home_dir(), c.expected);
    // A folder that ends in a slash gets no second one: /srv/somebody/ gives
    // /srv/somebody/.velmori_uk.json.
    const std::string slash = c.expected.ends_with('/') ? "" : "/";
    EXPECT_EQ(platform::home_path(".velmori_uk.json"), c.expected + slash + ".velmori_uk.json");
  }
}

TEST(PlatformHomeTest, CacheFolderFromXdgCacheHomeElseInHome) {
  const std::optional<std::string> old = std::getenv("XDG_CACHE_HOME") ? std::optional<std::string>(std::getenv("XDG_CACHE_HOME")) : std::nullopt;
  HomeVariable home(std::string("/srv/somebody"));
  const struct {
    const char* name;
    std::optional<std::string> xdg;
    std::string expected;
  } cases[] = {
      {"set", "/var/cache/somebody", "/var/cache/somebody"},
      {"unset", std::nullopt, "/srv/somebody/.cache"},
      {"empty", "", "/srv/somebody/.cache"},
      {"relative, which the standard says to ignore", "cache", "/srv/somebody/.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.xdg)
      setenv("XDG_CACHE_HOME", c.xdg->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    // EXPECT and not ASSERT, because leaving the test here would skip putting XDG_CACHE_HOME back.
    EXPECT_EQ(platform::cache_dir(), c.expected);
  }
  if (old)
    setenv("XDG_CACHE_HOME", old->c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

TEST(PlatformHomeTest, AnAccountWithoutAnEntryHasNoHomeFolder) {
  // Only a starting point: the loop moves up until it meets an id without an entry.
  uid_t unknown = 2000000000;
  while (getpwuid(unknown) != nullptr) ++unknown;
  EXPECT_EQ(platform::account_home(unknown), "");
  EXPECT_EQ(platform::account_home(getuid()), getpwuid(getuid())->pw_dir);
}

TEST(PlatformProcessTest, ARunningProcessAndAnEndedOne) {
  EXPECT_TRUE(platform::process_running(getpid()));
  const pid_t child = fork();
  // _exit skips the exit handlers and the output buffers that the child copied from the test
  // process.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // An ended child keeps its process id until it is waited for, so it must be collected before the
  // check that it no longer runs.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(platform::process_running(child));
  // To kill, 0 and -1 stand for many processes and not for one, so neither may count as a running
  // process.
  EXPECT_FALSE(platform::process_running(0));
  EXPECT_FALSE(platform::process_running(-1));
}

// In a child, so that this test process keeps its own setting.
TEST(PlatformCoreDumpTest, CoreDumpsAreOffAfterwards) {
#ifdef __linux__
  const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
#endif
  const pid_t child = fork();
  if (child == 0) {
    platform::disable_core_dumps();
#ifdef __linux__
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
#else
    rlimit core{};
    _exit(getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 ? 0 : 1);
#endif
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "core dumps still possible";
#ifdef __linux__
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), before) << "the test process itself changed";
#endif
}

}  // namespace

namespace {

// What the program reads (settings, translation cache) must be a regular file within its
// cap: a FIFO in its place is refused at once, never waited on.
TEST(PlatformReadFile, OnlyARegularFileWithinItsCapIsRead) {
  // A writable array, because mkdtemp puts the final name in place of the X characters.
  char dir_template[] = "/tmp/velmori_read_XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string fifo = dir + "/fifo";
  const std::string file = dir + "/file";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string out = "untouched";
  // Opening a FIFO to read normally blocks until a writer comes, and there is none here, so a
  // plain open would hang the test.
  EXPECT_FALSE(platform::read_file(fifo, out));
  EXPECT_FALSE(platform::read_file(dir, out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(platform::write_file_atomic(file, file + ".tmp", "0123456789"));
  EXPECT_TRUE(platform::read_file(file, out, 10));
  EXPECT_EQ(out, "0123456789");
  // The cap is inclusive: the ten bytes pass with a cap of 10 and are refused with 9.
  EXPECT_FALSE(platform::read_file(file, out, 9));
  // rmdir removes only an empty folder, so its contents go first.
  std::remove(fifo.c_str());
  std::remove(file.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
