#include "app/credential_store.h"

#include "store_test_support.h"
#include "support/fake_server.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using store_test::TEST_SERVICE;

class CredentialStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { store_test::ensure_app(); }
  void TearDown() override {
    if (store_test::in_child()) return;
    for (const char* account : {"cs_alpha", "cs_beta"}) store.remove(account);
  }

  CredentialStore store{TEST_SERVICE};
};

TEST_F(CredentialStoreTest, ProgramEntriesLiveUnderItsOwnServiceName) {
  EXPECT_EQ(CredentialStore().service(), "velmori_uk");
  EXPECT_EQ(store.service(), TEST_SERVICE);
}

TEST_F(CredentialStoreTest, WriteReadReplaceAndDeleteGoThroughTheStore) {
  ASSERT_EQ(store.read("cs_alpha"), std::nullopt);
  // A missing entry is an answer, not a failure of the store.
  ASSERT_TRUE(store.available()) << "needs an unlocked Secret Service on the session bus "
                                    "(scripts/test provides one)";

  ASSERT_TRUE(store.write("cs_alpha", "cs-first-7f3a"));
  ASSERT_TRUE(store.write("cs_beta", "cs-beta-91c2 ключ"));
  // A second handle sees the entries: they are in the store, not in the object.
  CredentialStore other(TEST_SERVICE);
  EXPECT_EQ(other.read("cs_alpha"), "cs-first-7f3a");
  EXPECT_EQ(other.read("cs_beta"), "cs-beta-91c2 ключ");
  EXPECT_EQ(CredentialStore("velmori_uk_test_other").read("cs_alpha"), std::nullopt);

  ASSERT_TRUE(store.write("cs_alpha", "cs-second-0b44"));
  EXPECT_EQ(other.read("cs_alpha"), "cs-second-0b44");

  // An empty key is still an entry.
  ASSERT_TRUE(store.write("cs_alpha", ""));
  EXPECT_EQ(other.read("cs_alpha"), std::optional<std::string>(""));

  EXPECT_TRUE(store.remove("cs_alpha"));
  EXPECT_EQ(other.read("cs_alpha"), std::nullopt);
  EXPECT_EQ(other.read("cs_beta"), "cs-beta-91c2 ключ");
  EXPECT_TRUE(store.remove("cs_alpha")) << "deleting a missing entry is no failure";
  EXPECT_TRUE(store.available());
  EXPECT_TRUE(other.available());
}

// --- No session bus at all: the store is unavailable and nothing lands on disk.

TEST_F(CredentialStoreTest, DISABLED_ChildWithoutBus) {
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of WithoutBus...";
  EXPECT_EQ(store.read("cs_alpha"), std::nullopt);
  EXPECT_FALSE(store.available());
  EXPECT_FALSE(store.write("cs_alpha", "cs-nobus-secret-42e1"));
  EXPECT_FALSE(store.remove("cs_alpha"));
  EXPECT_EQ(store.read("cs_alpha"), std::nullopt);
  EXPECT_EQ(store_test::child_files_containing("cs-nobus-secret-42e1"), std::vector<std::string>{});
}

TEST_F(CredentialStoreTest, WithoutBusItIsUnavailableAndWritesNoPlainText) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempDir home;
  const auto run = store_test::run_child("CredentialStoreTest.DISABLED_ChildWithoutBus",
                                         "unix:path=/nonexistent", home.path());
  ASSERT_TRUE(run.finished) << "hung without a session bus\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(store_test::files_containing(home.path(), "cs-nobus-secret-42e1"),
            std::vector<std::string>{});
}

// --- A Secret Service that never answers (a prompt nobody can see): each call
// gives up on its own, and the store stops asking for the rest of the run.

// Takes every call and never replies.
class SilentObject : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

TEST_F(CredentialStoreTest, DISABLED_ChildWithSilentService) {
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of SilentService...";
  EXPECT_EQ(store.read("cs_alpha"), std::nullopt);
  EXPECT_FALSE(store.available());
  // Twelve more calls: waiting the time-out on each would far outlast the parent's guard.
  for (int round = 0; round < 4; ++round) {
    EXPECT_FALSE(store.write("cs_alpha", "cs-silent-secret-d07b"));
    EXPECT_EQ(store.read("cs_beta"), std::nullopt);
    EXPECT_FALSE(store.remove("cs_alpha"));
  }
  EXPECT_EQ(store_test::child_files_containing("cs-silent-secret-d07b"), std::vector<std::string>{});
}

TEST_F(CredentialStoreTest, SilentServiceTimesOutAndIsGivenUp) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  QProcess bus;
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted()) << "dbus-daemon is needed";
  std::string address;
  while (address.find('\n') == std::string::npos && bus.waitForReadyRead(10000))
    address += bus.readAllStandardOutput().toStdString();
  address = address.substr(0, address.find('\n'));
  ASSERT_FALSE(address.empty());

  SilentObject silent;
  {
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "silent");
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.registerVirtualObject("/", &silent, QDBusConnection::SubPath));
    ASSERT_TRUE(connection.registerService("org.freedesktop.secrets"));

    TempDir home;
    // The guard lies below the back end's own 25 s D-Bus time-out and below thirteen
    // of the store's time-outs: the child ends in time only if the store gives up by
    // itself, once, and then stops asking.
    const auto run = store_test::run_child("CredentialStoreTest.DISABLED_ChildWithSilentService",
                                           address, home.path(), 20000);
    EXPECT_TRUE(run.finished) << "waited for a silent store\n" << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(store_test::files_containing(home.path(), "cs-silent-secret-d07b"),
              std::vector<std::string>{});
    connection.unregisterObject("/", QDBusConnection::UnregisterTree);
  }
  QDBusConnection::disconnectFromBus("silent");
  bus.terminate();
  bus.waitForFinished();
}

}  // namespace
