/*
 * Checks raw export at two levels: RawExport alone, through Probe with its scripted texts and
 * recorded boxes, and the export button of a real window, through WindowExport. The cases judge an
 * export by the boxes it raised, the folder's listing and the file's contents. Where a case lowers
 * the file size limit or a folder's permissions, it puts them back before looking at the results.
 * Writing in place is tried in a child process, because giving up root cannot be undone.
 */
#include "app/export.h"

#include "window_fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/platform.h"
#include "store_test_support.h"
#include "support/fake_server.h"

namespace {

struct Shown {
  QString title;
  QString text;
};

// An export whose dialog answers from a script and whose message boxes are
// recorded instead of shown.
struct Probe {
  // The callbacks capture this, so they hold only while the Probe stays at its address; the tests
  // keep it as a local. exporter is the last member, so the records and counters exist before it
  // is built and are destroyed after it.
  Probe() : exporter([this] { return next_record(); }, nullptr) {
    exporter.ask_path = [this] {
      ++asked;
      return answer;
    };
    exporter.inform = [this](const QString& title, const QString& text) { informed.push_back({title, text}); };
    exporter.warn = [this](const QString& title, const QString& text) { warned.push_back({title, text}); };
  }

  // With records {A, B} the reads give A, B, B. With no records each read gives an empty string,
  // which is how a test stands for "nothing received yet".
  std::string next_record() {
    ++reads;
    if (records.empty()) return {};
    std::string out = records.front();
    // The last text is not erased, so front() stays valid however often the exporter reads.
    if (records.size() > 1) records.erase(records.begin());
    return out;
  }

  // Successive reads give successive texts; the last one repeats.
  std::vector<std::string> records;
  QString answer;
  int asked = 0;
  int reads = 0;
  std::vector<Shown> informed;
  std::vector<Shown> warned;
  RawExport exporter;
};

// Returns bare names as a set, since directory_iterator promises no order. Comparing the whole set
// catches a leftover temporary file as well as a missing export.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(dir)) out.insert(item.path().filename().string());
  return out;
}

// Holds both \n and \r\n and a character outside ASCII, so one comparison of file contents covers
// mixed line breaks and multi-byte text.
const std::string RECORD =
    "--- api page 1 ---\n{\"data\": [{\"slug\": \"猫\"}]}\n--- html page 1 ---\n<html>\r\n猫</html>";

TEST(RawExport, EmptyRecordOnlyShowsTheMessage) {
  Probe probe;
  probe.exporter.save_raw();
  // ASSERT, not EXPECT: the next lines index element 0, which must not happen on an empty vector.
  ASSERT_EQ(probe.informed.size(), 1u);
  EXPECT_EQ(probe.informed[0].title, QStringLiteral("保存"));
  EXPECT_EQ(probe.informed[0].text, QStringLiteral("まだ検索結果がありません。"));
  // The record is looked at before the dialog opens, so an empty one never leads to a question
  // about a path.
  EXPECT_EQ(probe.asked, 0);
  EXPECT_TRUE(probe.warned.empty());
}

TEST(RawExport, CancelWritesNothing) {
  TempDir dir;
  Probe probe;
  probe.records = {RECORD};
  // A null path is what the scripted dialog returns for a cancel.
  probe.answer = QString();
  probe.exporter.save_raw();
  EXPECT_EQ(probe.asked, 1);
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(probe.informed.empty());
  EXPECT_TRUE(probe.warned.empty());
}

// A save reads the record twice: before the dialog, to see whether there is anything to save, and
// after it, for the text that goes to the file. The two scripted texts differ, so a file holding
// "first" would mean the early read was written.
TEST(RawExport, WritesTheRecordReadAfterTheDialog) {
  struct Case {
    const char* name;
    const char* chosen;
    const char* written;
  };
  const Case cases[] = {
      {"suggested name", "velmori_debug.txt", "velmori_debug.txt"},
      {"name without extension", "dump", "dump.txt"},
      {"other extension kept", "dump.log", "dump.log"},
      {"non-ASCII name", "受信データ", "受信データ.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and Probe for each case keep listings and read counts from carrying over.
    TempDir dir;
    Probe probe;
    // A page that arrives while the dialog is open is saved as well.
    probe.records = {"--- api page 1 ---\nfirst", RECORD};
    probe.answer = QString::fromStdString(dir.file(c.chosen));
    probe.exporter.save_raw();
    EXPECT_EQ(probe.reads, 2);
    EXPECT_TRUE(probe.warned.empty());
    // Shows that the suffix was added or kept as expected and also that no second file was left
    // beside the export.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{c.written});
    EXPECT_EQ(read_text_file(dir.file(c.written)), platform::native_line_breaks(RECORD));
  }
}

TEST(RawExport, ReplacesAnEarlierFileWhole) {
  TempDir dir;
  // The old text has 10000 bytes and the new one 5, so a write that failed to cut the file would
  // leave 9995 bytes of x behind "short".
  write_text_file(dir.file("old.txt"), std::string(10000, 'x'));
  Probe probe;
  probe.records = {"short"};
  probe.answer = QString::fromStdString(dir.file("old.txt"));
  probe.exporter.save_raw();
  EXPECT_EQ(read_text_file(dir.file("old.txt")), "short");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"old.txt"});
}

TEST(RawExport, ChosenPathThatCannotBeCreatedIsReported) {
  TempDir dir;
  write_text_file(dir.file("plain"), "a file, not a folder");
  Probe probe;
  probe.records = {RECORD};
  // The path runs through a regular file as if it were a folder, so creating the target fails for
  // root as well.
  probe.answer = QString::fromStdString(dir.file("plain") + "/velmori_debug.txt");
  probe.exporter.save_raw();
  ASSERT_EQ(probe.warned.size(), 1u);
  EXPECT_EQ(probe.warned[0].title, QStringLiteral("保存"));
  const QString prefix = QStringLiteral("ファイルを保存できませんでした: ");
  EXPECT_TRUE(probe.warned[0].text.startsWith(prefix)) << probe.warned[0].text.toStdString();
  // Longer than the prefix means that a reason follows it; the wording of that reason is left
  // open.
  EXPECT_GT(probe.warned[0].text.size(), prefix.size());
  EXPECT_EQ(read_text_file(dir.file("plain")), "a file, not a folder");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"plain"});
}

// Lowers the file size limit so that writing fails part way, the way a full
// disk would; works for root too, unlike a read-only folder.
class FileSizeLimit {
 public:
  // The signal has to be ignored before the limit drops: by default SIGXFSZ ends the process,
  // while an ignored one lets the write fail with an error. Limit and handler belong to the whole
  // process, so keep the object's scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &_saved);
    _old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = _saved;
    // Only the soft limit moves. An ordinary user could not raise a lowered hard limit again, and
    // the destructor would then fail to restore it.
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // Goes in the reverse order of the constructor, so the low limit is never in force together with
  // the signal's default action.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &_saved);
    std::signal(SIGXFSZ, _old_handler);
  }

 private:
  rlimit _saved{};
  void (*_old_handler)(int) = nullptr;
};

// --- A file that may be written, in a folder that takes no new file: no temporary
// file can stand beside it, so the file is written in place.

TEST(RawExport, DISABLED_ChildWritesWhereNoTemporaryFileCanBeMade) {
  // The DISABLED_ prefix keeps an ordinary run from picking this test up; the check covers a run
  // that includes disabled tests, where no parent has prepared the folder.
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of WritesInPlace...";
  // Root may create files anywhere: the writer is an ordinary user.
  if (geteuid() == 0) {
    // The group has to change first: after setuid() the process is no longer root and may not
    // change its group.
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
  }
  const std::string path = store_test::child_home() + "/velmori_debug.txt";
  // write_text() returns the error text, so an empty string means success.
  EXPECT_EQ(RawExport::write_text(QString::fromStdString(path), RECORD), QString());
}

// Sets up a file anyone may write in a folder where an ordinary user can create nothing, then lets
// the child export into it. The child needs both halves: without the first it could not write at
// all, without the second it could make a temporary file and the in-place path would go untested.
TEST(RawExport, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempDir dir;
  write_text_file(dir.file("velmori_debug.txt"), "an earlier export, longer than nothing at all");
  ASSERT_EQ(chmod(dir.file("velmori_debug.txt").c_str(), 0666), 0);
  // Comes after the file is made, because an ordinary user could no longer create it in a 0555
  // folder.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const auto run = store_test::run_child("RawExport.DISABLED_ChildWritesWhereNoTemporaryFileCanBeMade",
                                         qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString(),
                                         dir.path());
  // Runs before the first ASSERT can leave the test: in a 0555 folder an ordinary user could not
  // delete the entries during cleanup.
  chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // A child whose test was skipped also exits with 0, so the summary line is needed to prove that
  // the test ran and passed.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(read_text_file(dir.file("velmori_debug.txt")), platform::native_line_breaks(RECORD));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"velmori_debug.txt"});
}

TEST(RawExport, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string good = "--- api page 1 ---\nan earlier, complete export";
  write_text_file(dir.file("velmori_debug.txt"), good);
  Probe probe;
  // 19 bytes of header and 65536 of x make 65555 bytes, far above the limit of 4096, so the text
  // cannot be written whole.
  probe.records = {"--- api page 1 ---\n" + std::string(64 * 1024, 'x')};
  probe.answer = QString::fromStdString(dir.file("velmori_debug.txt"));
  {
    // The block ends the limit before the checks, so that nothing else the process writes, such as
    // the test's own output, is cut off.
    FileSizeLimit limit(4096);
    probe.exporter.save_raw();
  }
  ASSERT_EQ(probe.warned.size(), 1u);
  EXPECT_TRUE(probe.warned[0].text.startsWith(QStringLiteral("ファイルを保存できませんでした: ")));
  EXPECT_EQ(read_text_file(dir.file("velmori_debug.txt")), good);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"velmori_debug.txt"});
}

// Only the last part of the path decides: "/tmp/dir.d/a" gets .txt although its folder has a dot,
// while "a.TXT" and "a.tar.gz" already have a suffix and stay as they are.
TEST(RawExport, SuffixIsAddedOnlyToNamesWithoutOne) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"/tmp/a", "/tmp/a.txt"},
      {"/tmp/a.txt", "/tmp/a.txt"},
      {"/tmp/a.TXT", "/tmp/a.TXT"},
      {"/tmp/dir.d/a", "/tmp/dir.d/a.txt"},
      {"/tmp/a.tar.gz", "/tmp/a.tar.gz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawExport::with_suffix(c.given).toStdString(), c.expected) << c.given;
  }
}


// The export button of the real window, with the dialog and the message boxes
// recorded.
class WindowExport : public WindowTest {
 protected:
  // The callbacks go into the config before the window is built from it. answer is read when the
  // dialog callback runs, so a test may set it after this call.
  void open_recorded() {
    WindowConfig c = config();
    c.ask_save_path = [this](QWidget*, const QString& suggested, const QString&) {
      suggestions.push_back(suggested);
      return answer;
    };
    c.show_info = [this](QWidget*, const QString& title, const QString& text) { informed.push_back({title, text}); };
    c.show_warning = [this](QWidget*, const QString& title, const QString& text) { warned.push_back({title, text}); };
    window = std::make_unique<MainWindow>(c);
    window->show();
  }
  void click_export() { QTest::mouseClick(window->export_button(), Qt::LeftButton); }

  QString answer;
  std::vector<QString> suggestions;
  std::vector<Shown> informed;
  std::vector<Shown> warned;
};

TEST_F(WindowExport, BeforeAnySearchOnlyTheMessageIsShown) {
  open_recorded();
  click_export();
  ASSERT_EQ(informed.size(), 1u);
  EXPECT_EQ(informed[0].text, QStringLiteral("まだ検索結果がありません。"));
  // Each opening of the save dialog records a suggestion, so an empty list means it never opened.
  EXPECT_TRUE(suggestions.empty());
}

TEST_F(WindowExport, SavesWhatTheClientReceivedAndNothingOfTheLastSearchOnceANewOneStarts) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  open_recorded();
  search("猫");
  // Chosen without an extension, so the export is expected in saved.txt.
  answer = QString::fromStdString(home.file("saved"));
  click_export();
  EXPECT_EQ(suggestions, std::vector<QString>{"velmori_debug.txt"});
  const std::string saved = read_text_file(home.file("saved.txt"));
  EXPECT_EQ(saved, platform::native_line_breaks(window->client().last_json()));
  // rfind() with position 0 can match only at the start, which makes this a "starts with" check.
  EXPECT_EQ(saved.rfind("--- api page 1 ---", 0), 0u) << saved.substr(0, 80);
  EXPECT_NE(saved.find("--- html page 1 ---"), std::string::npos);
  EXPECT_TRUE(informed.empty());

  // The button stays enabled while the next search waits for its first page,
  // and that search has received nothing yet.
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  // Clicking before the request has arrived could still meet the old search's record; a held
  // request proves that the new search is under way.
  ASSERT_TRUE(services.wait_for_held_request());
  EXPECT_TRUE(window->export_button()->isEnabled());
  click_export();
  // The record was emptied when the search began, so this click adds the message and suggestions
  // keeps its one entry from the first save.
  EXPECT_EQ(informed.size(), 1u);
  EXPECT_EQ(suggestions.size(), 1u);
  // The held request stays blocked until this call; the search then finishes before the fixture is
  // torn down.
  services.release_api();
  ASSERT_TRUE(wait_idle());
}

TEST_F(WindowExport, AFailedWriteIsReported) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  open_recorded();
  search("猫");
  write_text_file(home.file("plain"), "x");
  answer = QString::fromStdString(home.file("plain") + "/velmori_debug.txt");
  click_export();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].title, QStringLiteral("保存"));
  EXPECT_TRUE(warned[0].text.startsWith(QStringLiteral("ファイルを保存できませんでした: ")));
}

}  // namespace
