/*
 * Checks the saved search history: add gathers a search, flush writes it, load reads the list
 * back, and take_notice hands over a message for the user. Tests mostly read results through a
 * second HistoryFile on the same path, so they see what is on disk and not what the first object
 * remembers. Files that cannot be used are renamed aside and reported, and the list starts again
 * from nothing.
 */
#include "keep/history_file.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Flushing after each word makes each one a separate write, which the tests on order and on two
// windows depend on.
void keep_now(HistoryFile& file, const std::string& word) {
  file.add(word);
  ASSERT_EQ(file.flush(), HistoryFile::Flush::written);
}

std::vector<std::string> aside_files(const TempDir& dir) {
  std::vector<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    if (name.find(".damaged-") != std::string::npos) out.push_back(name);
  }
  return out;
}

TEST(HistoryFile, SearchesComeBackInOrderEachOnceTheNewestLast) {
  TempDir home;
  HistoryFile file(home.file(HistoryFile::FILE_NAME));
  EXPECT_THAT(file.load(), IsEmpty());
  keep_now(file, "猫");
  keep_now(file, "犬");
  keep_now(file, "猫");
  EXPECT_THAT(HistoryFile(file.path()).load(), ElementsAre("犬", "猫"));
  // The exact text is compared, so a change of spacing, key order or version fails here.
  EXPECT_EQ(read_text_file(file.path()), R"({"version": 1, "searches": ["犬", "猫"]})");
  // A file that did not exist yet at the first load is no damage and gives no notice.
  EXPECT_EQ(file.take_notice(), "");
}

TEST(HistoryFile, TheOldestGoBeyondAThousand) {
  TempDir home;
  const std::string path = home.file(HistoryFile::FILE_NAME);
  nlohmann::ordered_json searches = nlohmann::ordered_json::array();
  for (int i = 0; i < 1005; ++i) searches.push_back("w" + std::to_string(i));
  write_text_file(path, nlohmann::ordered_json{{"searches", searches}}.dump());
  HistoryFile file(path);
  auto kept = file.load();
  ASSERT_EQ(kept.size(), HistoryFile::MAX_SEARCHES);
  // Of w0 to w1004 the first five go, leaving 1,000. Adding "new" then pushes out w5, so w6 leads.
  // The file is written without a version and is still accepted.
  EXPECT_EQ(kept.front(), "w5");
  keep_now(file, "new");
  kept = HistoryFile(path).load();
  ASSERT_EQ(kept.size(), HistoryFile::MAX_SEARCHES);
  EXPECT_EQ(kept.front(), "w6");
  EXPECT_EQ(kept.back(), "new");
}

TEST(HistoryFile, TwoWindowsKeepEachOthersSearches) {
  TempDir home;
  HistoryFile first(home.file(HistoryFile::FILE_NAME));
  HistoryFile second(home.file(HistoryFile::FILE_NAME));
  first.load();
  second.load();
  keep_now(first, "猫");
  // The second window loaded before 猫 was written, so its flush has to merge with the file as it
  // is now; writing out its own list would lose 猫.
  keep_now(second, "犬");
  keep_now(first, "鳥");
  EXPECT_THAT(HistoryFile(first.path()).load(), ElementsAre("猫", "犬", "鳥"));
}

TEST(HistoryFile, ClearLeavesAnEmptyList) {
  TempDir home;
  HistoryFile file(home.file(HistoryFile::FILE_NAME));
  keep_now(file, "猫");
  file.clear();
  ASSERT_EQ(file.flush(), HistoryFile::Flush::written);
  EXPECT_THAT(HistoryFile(file.path()).load(), IsEmpty());
}

class DamagedHistory : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedHistory, IsKeptAsideAndSaidOnce) {
  TempDir home;
  const std::string path = home.file(HistoryFile::FILE_NAME);
  write_text_file(path, GetParam());
  HistoryFile file(path);
  EXPECT_THAT(file.load(), IsEmpty());
  const std::string notice = file.take_notice();
  EXPECT_THAT(notice, HasSubstr("壊れていた"));
  // Taking the notice empties it, so the user is told once.
  EXPECT_EQ(file.take_notice(), "");
  const auto aside = aside_files(home);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_THAT(notice, HasSubstr(aside[0]));
  EXPECT_EQ(read_text_file(home.file(aside[0])), GetParam());
  // The list starts again from nothing.
  keep_now(file, "猫");
  EXPECT_THAT(HistoryFile(path).load(), ElementsAre("猫"));
}

// In order: JSON cut short, a list at the top level, searches that are no list, one entry that is
// a number, and bytes that are not UTF-8. One bad entry condemns the whole file.
INSTANTIATE_TEST_SUITE_P(Files, DamagedHistory,
                         ::testing::Values(std::string("{\"searches\": [\"猫\""), std::string("[\"猫\"]"),
                                           std::string("{\"searches\": \"猫\"}"),
                                           std::string("{\"searches\": [\"猫\", 3]}"), std::string("\xff\xfe")));

TEST(HistoryFile, AFileTooLargeIsKeptAsideUnread) {
  TempDir home;
  const std::string path = home.file(HistoryFile::FILE_NAME);
  // The JSON itself is well formed; it is refused for its size alone, since the word fills
  // MAX_BYTES and the text around it goes beyond.
  write_text_file(path, "{\"searches\": [\"" + std::string(HistoryFile::MAX_BYTES, 'a') + "\"]}");
  HistoryFile file(path);
  EXPECT_THAT(file.load(), IsEmpty());
  EXPECT_THAT(file.take_notice(), HasSubstr("壊れていた"));
  EXPECT_EQ(aside_files(home).size(), 1u);
}

TEST(HistoryFile, AFolderInItsPlaceIsNoFileAndNoCrash) {
  TempDir home;
  const std::string path = home.file(HistoryFile::FILE_NAME);
  std::filesystem::create_directory(path);
  HistoryFile file(path);
  EXPECT_THAT(file.load(), IsEmpty());
  EXPECT_FALSE(file.take_notice().empty());
}

TEST(HistoryFile, WithoutAPathNothingIsKept) {
  HistoryFile file("");
  file.add("猫");
  // With an empty path a flush reports nothing to write, even after an add.
  EXPECT_EQ(file.flush(), HistoryFile::Flush::nothing);
  EXPECT_THAT(file.load(), IsEmpty());
}

}  // namespace
