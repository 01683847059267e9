#pragma once

// Helpers for tests that drive the credential store: a Qt application for the
// widgets and event loops, and a way to rerun one test of this executable in a
// child process with its own session bus and home folder.

#include "app/key_store.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store_test {

// Entries made by tests go under this service, never under the program's own.
inline constexpr const char* TEST_SERVICE = "velmori_uk_test";
// Set in the environment of a child run to the child's home folder (a test main may
// move HOME elsewhere); child tests skip without it.
inline constexpr const char* CHILD_MARK = "VELMORI_STORE_TEST_CHILD";

inline void ensure_app() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "app_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// One store operation, waited for in the test's own event loop; nothing when the store
// gave no answer within `guard_ms`.
inline std::optional<KeyStore::Answer> wait_answer(const std::function<void(KeyStore::Callback)>& operation,
                                                   int guard_ms = 30000) {
  auto answer = std::make_shared<std::optional<KeyStore::Answer>>();
  operation([answer](const KeyStore::Answer& got) { *answer = got; });
  (void)QTest::qWaitFor([&] { return answer->has_value(); }, guard_ms);
  return *answer;
}

// The entry's text; nothing when the store holds no such entry or did not answer.
inline std::optional<std::string> read_now(KeyStore& store, const std::string& account) {
  const auto answer = wait_answer([&](KeyStore::Callback done) { store.read(account, std::move(done)); });
  if (answer && answer->outcome == KeyStore::Outcome::done) return answer->text;
  return std::nullopt;
}

inline bool write_now(KeyStore& store, const std::string& account, const std::string& text) {
  const auto answer = wait_answer([&](KeyStore::Callback done) { store.write(account, text, std::move(done)); });
  return answer && answer->outcome == KeyStore::Outcome::done;
}

inline bool remove_now(KeyStore& store, const std::string& account) {
  const auto answer = wait_answer([&](KeyStore::Callback done) { store.remove(account, std::move(done)); });
  return answer && answer->outcome == KeyStore::Outcome::done;
}

// ThreadSanitizer's runtime does not survive the clone() with which QProcess starts a
// child: the tests that start one skip in such a build.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STORE_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(STORE_TEST_UNDER_TSAN)
inline constexpr bool CAN_START_CHILDREN = false;
#else
inline constexpr bool CAN_START_CHILDREN = true;
#endif
#define SKIP_WITHOUT_CHILD_PROCESSES()  \
  if (store_test::CAN_START_CHILDREN) { \
  } else                                \
    GTEST_SKIP() << "starts a child process, which ThreadSanitizer cannot follow"

inline bool in_child() { return !qEnvironmentVariableIsEmpty(CHILD_MARK); }
inline std::string child_home() { return qEnvironmentVariable(CHILD_MARK).toStdString(); }

struct ChildRun {
  bool finished = false;  // false: it hung and was killed
  int exit_code = -1;
  std::string output;
};

// Runs the disabled test `test_name` (Suite.DISABLED_Name) of this executable in a
// child whose session bus is `bus_address` and whose home folder is `home`.
inline ChildRun run_child(const std::string& test_name, const std::string& bus_address,
                          const std::string& home, int hang_guard_ms = 30000) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(CHILD_MARK, QString::fromStdString(home));
  env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_address));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString h = QString::fromStdString(home);
  env.insert("HOME", h);
  // Anything a library might write in place of the store lands under the temporary home.
  env.insert("XDG_CONFIG_HOME", h + "/.config");
  env.insert("XDG_DATA_HOME", h + "/.local/share");
  env.insert("XDG_CACHE_HOME", h + "/.cache");
  env.insert("XDG_STATE_HOME", h + "/.local/state");

  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               QString::fromStdString("--gtest_filter=" + test_name)});
  ChildRun run;
  run.finished = child.waitForFinished(hang_guard_ms);
  if (!run.finished) {
    child.kill();
    child.waitForFinished();
  }
  run.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  run.output = child.readAll().toStdString();
  return run;
}

// The files under `dir` whose bytes contain `needle`.
inline std::vector<std::string> files_containing(const std::string& dir, const std::string& needle) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

// In a child: the files under its home folder and under HOME that hold `needle`.
inline std::vector<std::string> child_files_containing(const std::string& needle) {
  std::vector<std::string> found = files_containing(child_home(), needle);
  const std::string home = qEnvironmentVariable("HOME").toStdString();
  if (!home.empty() && home != child_home()) {
    for (auto& file : files_containing(home, needle)) found.push_back(std::move(file));
  }
  return found;
}

}  // namespace store_test
