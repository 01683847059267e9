/*
 * Exercises CredentialStore against a real Secret Service on the session bus, then against no bus
 * and a silent service. Calls return at once and answer through callbacks, so the helpers in
 * store_test wait for an answer where a test needs one. The two broken settings run in a child
 * process with its own bus address: a parent test starts a DISABLED_ test by name, then checks
 * that it ended, its exit code, its output and the files left in its home folder for the secret.
 */
#include "app/credential_store.h"

#include "store_test_support.h"
#include "support/fake_server.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using store_test::TEST_SERVICE;

class CredentialStoreTest : public ::testing::Test {
 protected:
  // Runs before the first test of the suite, as answers need the application's event loop.
  static void SetUpTestSuite() { store_test::ensure_app(); }
  // Entries outlive the store object, so each account the tests write must be listed here or it
  // would leak into the next test. A child skips this, since its store cannot remove anything.
  void TearDown() override {
    if (store_test::in_child()) return;
    for (const char* account : {"cs_alpha", "cs_beta"}) store_test::remove_now(store, account);
  }

  // Turns the callback into a return value. An empty optional means that no answer came, which
  // differs from an answer whose outcome is not_found.
  std::optional<KeyStore::Answer> read(CredentialStore& from, const std::string& account) {
    return store_test::wait_answer([&](KeyStore::Callback done) { from.read(account, std::move(done)); });
  }
  std::optional<std::string> text(CredentialStore& from, const std::string& account) {
    return store_test::read_now(from, account);
  }

  // A service name of its own keeps test entries apart from those of the program.
  CredentialStore store{TEST_SERVICE};
};

TEST_F(CredentialStoreTest, ProgramEntriesLiveUnderItsOwnServiceName) {
  EXPECT_EQ(CredentialStore().service(), "velmori_uk");
  EXPECT_EQ(store.service(), TEST_SERVICE);
}

TEST_F(CredentialStoreTest, WriteReadReplaceAndDeleteGoThroughTheStore) {
  // A missing entry is an answer, not a failure of the store.
  const auto missing = read(store, "cs_alpha");
  ASSERT_TRUE(missing.has_value()) << "the store did not answer";
  ASSERT_EQ(missing->outcome, KeyStore::Outcome::not_found)
      << "needs an unlocked Secret Service on the session bus (scripts/test provides one)";

  ASSERT_TRUE(store_test::write_now(store, "cs_alpha", "cs-first-7f3a"));
  ASSERT_TRUE(store_test::write_now(store, "cs_beta", "cs-beta-91c2 ключ"));
  // A second handle sees the entries: they are in the store, not in the object.
  CredentialStore other(TEST_SERVICE);
  EXPECT_EQ(text(other, "cs_alpha"), "cs-first-7f3a");
  EXPECT_EQ(text(other, "cs_beta"), "cs-beta-91c2 ключ");
  // The same account under another service name is a separate entry.
  CredentialStore elsewhere("velmori_uk_test_other");
  EXPECT_EQ(text(elsewhere, "cs_alpha"), std::nullopt);

  ASSERT_TRUE(store_test::write_now(store, "cs_alpha", "cs-second-0b44"));
  EXPECT_EQ(text(other, "cs_alpha"), "cs-second-0b44");

  // An empty key is still an entry.
  ASSERT_TRUE(store_test::write_now(store, "cs_alpha", ""));
  // Compared as an optional, so an empty key is told apart from a missing one, which would be
  // nullopt.
  EXPECT_EQ(text(other, "cs_alpha"), std::optional<std::string>(""));

  EXPECT_TRUE(store_test::remove_now(store, "cs_alpha"));
  EXPECT_EQ(read(other, "cs_alpha")->outcome, KeyStore::Outcome::not_found);
  EXPECT_EQ(text(other, "cs_beta"), "cs-beta-91c2 ключ");
  EXPECT_TRUE(store_test::remove_now(store, "cs_alpha")) << "deleting a missing entry is no failure";
}

TEST_F(CredentialStoreTest, AnswersThatComeAfterTheStoreIsGoneAreDropped) {
  int answered = 0;
  {
    CredentialStore brief(TEST_SERVICE);
    // The callback refers to a local of this test. The store is destroyed at the end of the block,
    // before the test waits for anything.
    brief.write("cs_alpha", "cs-brief-5d21", [&](const KeyStore::Answer&) { ++answered; });
  }
  // The job goes on in the back end; its answer finds no receiver.
  EXPECT_EQ(text(store, "cs_alpha"), "cs-brief-5d21");
  // The read above waited for its own answer, so the dropped one had its chance to arrive before
  // this count is checked.
  EXPECT_EQ(answered, 0);
}

// --- No session bus at all: every operation fails, and nothing lands on disk.

TEST_F(CredentialStoreTest, DISABLED_ChildWithoutBus) {
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of WithoutBus...";
  const auto read_answer = read(store, "cs_alpha");
  ASSERT_TRUE(read_answer.has_value());
  EXPECT_EQ(read_answer->outcome, KeyStore::Outcome::failed);
  EXPECT_FALSE(store_test::write_now(store, "cs_alpha", "cs-nobus-secret-42e1"));
  EXPECT_FALSE(store_test::remove_now(store, "cs_alpha"));
  // Asked again after the failed write: the value must not be served from memory either.
  EXPECT_EQ(read(store, "cs_alpha")->outcome, KeyStore::Outcome::failed);
  EXPECT_EQ(store_test::child_files_containing("cs-nobus-secret-42e1"), std::vector<std::string>{});
}

TEST_F(CredentialStoreTest, WithoutBusEveryOperationFailsAndWritesNoPlainText) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempDir home;
  // The name must match the child test exactly, and no bus listens at this address.
  const auto run = store_test::run_child("CredentialStoreTest.DISABLED_ChildWithoutBus",
                                         "unix:path=/nonexistent", home.path());
  ASSERT_TRUE(run.finished) << "hung without a session bus\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The exit code alone is not enough: a run in which the test was skipped or not found also ends
  // with 0.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  // Searched again from outside, after the child has ended, to catch anything it wrote on its way
  // out.
  EXPECT_EQ(store_test::files_containing(home.path(), "cs-nobus-secret-42e1"),
            std::vector<std::string>{});
}

// --- A Secret Service that never answers (a keyring whose password nobody types):
// every call returns at once and the event loop goes on while the answers wait.

// Takes every call and never replies.
class SilentObject : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Returning true tells Qt that the message was handled, so no error reply goes out and the
  // caller is left waiting.
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

TEST_F(CredentialStoreTest, DISABLED_ChildWithSilentService) {
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of SilentService...";
  int answered = 0;
  const auto count = [&](const KeyStore::Answer&) { ++answered; };
  bool fired = false;
  // A zero timer fires as soon as the event loop runs. If it is still unfired after the 12 calls
  // below, none of them ran a loop of its own.
  QTimer::singleShot(0, [&] { fired = true; });
  for (int round = 0; round < 4; ++round) {
    store.read("cs_beta", count);
    store.write("cs_alpha", "cs-silent-secret-d07b", count);
    store.remove("cs_alpha", count);
  }
  EXPECT_FALSE(fired) << "a call ran the event loop";
  // Now the loop runs for up to a second, which gives both the timer and any stray answer their
  // chance.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 1000)) << "the event loop does not run";
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(store_test::child_files_containing("cs-silent-secret-d07b"), std::vector<std::string>{});
}

TEST_F(CredentialStoreTest, SilentServiceLeavesTheCallerFree) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  QProcess bus;
  // A private bus: without forking, QProcess keeps hold of the daemon, which prints its address to
  // standard output.
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted()) << "dbus-daemon is needed";
  std::string address;
  // The address may arrive in pieces, so reading goes on to the line break, or until 10 seconds
  // pass without output.
  while (address.find('\n') == std::string::npos && bus.waitForReadyRead(10000))
    address += bus.readAllStandardOutput().toStdString();
  address = address.substr(0, address.find('\n'));
  ASSERT_FALSE(address.empty());

  // Declared outside the block so that it outlives its registration on the bus.
  SilentObject silent;
  {
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "silent");
    ASSERT_TRUE(connection.isConnected());
    // SubPath at the root makes the one object take calls to any path below it as well.
    ASSERT_TRUE(connection.registerVirtualObject("/", &silent, QDBusConnection::SubPath));
    // This process now owns the well-known name, so the child's requests reach the silent object.
    ASSERT_TRUE(connection.registerService("org.freedesktop.secrets"));

    TempDir home;
    // The guard lies below the back end's own 25 s D-Bus time-out: the child ends in
    // time only if no call waits for an answer.
    const auto run = store_test::run_child("CredentialStoreTest.DISABLED_ChildWithSilentService",
                                           address, home.path(), 20000);
    EXPECT_TRUE(run.finished) << "waited for a silent store\n" << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(store_test::files_containing(home.path(), "cs-silent-secret-d07b"),
              std::vector<std::string>{});
    connection.unregisterObject("/", QDBusConnection::UnregisterTree);
  }
  // Comes after the block, because the connection closes only once the last QDBusConnection
  // referring to it is gone.
  QDBusConnection::disconnectFromBus("silent");
  bus.terminate();
  bus.waitForFinished();
}

}  // namespace
