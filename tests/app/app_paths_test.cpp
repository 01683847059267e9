/*
 * Checks where the program's files go, with and without a home folder. AppPaths::in is tested on
 * its own with a given folder, a found one and none. The NoHomeFolder test then drives a whole
 * window through searches, a button click and an error, and looks for stray files in three
 * temporary folders.
 */
#include "app/app_paths.h"

#include "app/status_texts.h"
#include "window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

TEST(AppPathsTest, FilesInTheGivenOrFoundHomeFolder) {
  const auto nobody = [] { return std::string(); };
  // The given folder wins over the finder, and its trailing slash is not doubled in the paths.
  const AppPaths given = AppPaths::in("/home/a/", nobody);
  EXPECT_EQ(given.settings, "/home/a/.velmori_uk.json");
  EXPECT_EQ(given.cache, "/home/a/.velmori_uk_cache.json");
  EXPECT_EQ(given.error_log, "/home/a/velmori_uk_error.log");
  EXPECT_EQ(given.index_dir, "/home/a/.cache/velmori_uk");
  EXPECT_TRUE(given.has_home());

  const AppPaths found = AppPaths::in("", [] { return std::string("/home/b"); });
  EXPECT_EQ(found.settings, "/home/b/.velmori_uk.json");
  EXPECT_TRUE(found.has_home());

  // No home folder: no file at all, never one in the current folder.
  const AppPaths none = AppPaths::in("", nobody);
  EXPECT_FALSE(none.has_home());
  EXPECT_EQ(none.settings, "");
  EXPECT_EQ(none.cache, "");
  EXPECT_EQ(none.error_log, "");
  EXPECT_EQ(none.index_dir, "");
}

// Names of the files in a folder.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// With no home folder to be found the window writes nothing anywhere: not in the current
// folder, not in HOME. The status line says so once, at start-up.
class NoHomeFolder : public WindowTest {
 protected:
  // The current folder and HOME point to two separate empty folders, so a file written by a
  // relative path or through HOME would show up in one of them.
  void SetUp() override {
    _old_dir = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    // Copied into a string, because the pointer from getenv may no longer hold after setenv. It
    // stays unset if HOME was missing, which TearDown tells apart from an empty value.
    if (const char* old = std::getenv("HOME")) _old_home = old;
    setenv("HOME", home_variable.path().c_str(), 1);
  }
  void TearDown() override {
    WindowTest::TearDown();
    // Left before the TempDir members are destroyed, so the process does not stay in a deleted
    // folder.
    std::filesystem::current_path(_old_dir);
    if (_old_home)
      setenv("HOME", _old_home->c_str(), 1);
    else
      unsetenv("HOME");
  }

  TempDir current;
  TempDir home_variable;

 private:
  std::filesystem::path _old_dir;
  std::optional<std::string> _old_home;
};

TEST_F(NoHomeFolder, WritesNothingAndSaysSoOnce) {
  WindowConfig c = config();
  // Both sources must be empty, the configured folder and the finder; otherwise a home would be
  // found.
  c.home.clear();
  c.find_home = [] { return std::string(); };
  window = std::make_unique<MainWindow>(c);
  window->show();
  EXPECT_EQ(status().toStdString(), "ホームフォルダが見つからないため、設定・翻訳・エラーログを保存しません。");
  EXPECT_EQ(status().toStdString(), status_text::no_home());

  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  search("猫");
  EXPECT_EQ(status(), "「猫」1件（Google翻訳（無料））");
  QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  // The 500 answer makes this search end in an error, an occasion on which a log might be written.
  services.fail_api_page("犬", 1, 500);
  search("犬");
  EXPECT_TRUE(status().startsWith("エラー: ")) << status().toStdString();
  search("猫");
  EXPECT_EQ(status(), "「猫」1件（保存済みの訳）") << "the cache lives on in memory";

  EXPECT_EQ(files_in(current.path()), std::vector<std::string>{});
  EXPECT_EQ(files_in(home_variable.path()), std::vector<std::string>{});
  EXPECT_EQ(files_in(home.path()), std::vector<std::string>{});
}

}  // namespace
