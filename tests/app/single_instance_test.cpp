#include "app/single_instance.h"
#include "store_test_support.h"
#include "support/fake_server.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using instance::Kind;
using instance::Message;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    path = InstanceServer::socket_path_in(dir.path(), dir.path() + "/fallback");
    ASSERT_EQ(path, dir.path() + "/" + InstanceServer::SOCKET_NAME);
  }

  // The sending side blocks as a second start does, so it runs on a thread of its own.
  InstanceServer::HandOver send(const std::string& bytes) {
    auto sent = std::async(std::launch::async, [this, bytes] { return InstanceServer::send_bytes(path, bytes); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                10000));
    return sent.get();
  }

  void record(InstanceServer& server) {
    QObject::connect(&server, &InstanceServer::arrived, &server,
                     [this](const Message& message) { arrived.push_back(message); });
  }

  TempDir dir;
  std::string path;
  std::vector<Message> arrived;
};

TEST_F(SingleInstance, ASecondProcessHandsItsWordToTheRunningOneAndEnds) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  InstanceServer server(path);
  ASSERT_TRUE(server.listen());
  record(server);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << "the user's alone";

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(VELMORI_APP_BINARY, {"--popup", "食べました"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
      << second.readAllStandardError().toStdString();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0], (Message{Kind::popup, "食べました"}));
}

TEST_F(SingleInstance, ASocketLeftByAProgramThatDiedIsReplaced) {
  // Bound and never removed: what a killed program leaves.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(InstanceServer::hand_over(path, {Kind::show, ""}), InstanceServer::HandOver::nobody);

  InstanceServer server(path);
  ASSERT_TRUE(server.listen());
  record(server);
  EXPECT_EQ(send(instance::encode({Kind::search, "猫"})), InstanceServer::HandOver::taken);
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].word, "猫");
}

TEST_F(SingleInstance, ARunningProgramIsLeftAlone) {
  InstanceServer first(path);
  ASSERT_TRUE(first.listen());
  // The second's probe connects at once: the system queues it for the first.
  InstanceServer second(path);
  EXPECT_FALSE(second.listen());
  record(first);
  EXPECT_EQ(send(instance::encode({Kind::show, ""})), InstanceServer::HandOver::taken);
  EXPECT_EQ(arrived.size(), 1u);
}

TEST_F(SingleInstance, OversizedAndMalformedRecordsAreRefused) {
  InstanceServer server(path);
  ASSERT_TRUE(server.listen());
  record(server);
  EXPECT_EQ(send("velmori_uk 1 delete\n猫\n"), InstanceServer::HandOver::refused);
  EXPECT_EQ(send("velmori_uk 1 search\n\xff\n"), InstanceServer::HandOver::refused);
  // Never a line break: refused once more has come than a record may hold.
  EXPECT_EQ(send(std::string(instance::MAX_MESSAGE_BYTES + 100, 'a')), InstanceServer::HandOver::refused);
  EXPECT_EQ(server.refused(), 3);
  EXPECT_TRUE(arrived.empty());
  // And the server still takes a sound one.
  EXPECT_EQ(send(instance::encode({Kind::popup, "犬"})), InstanceServer::HandOver::taken);
  EXPECT_EQ(arrived.size(), 1u);
}

TEST_F(SingleInstance, TheSocketLivesInAPrivateFolderOnly) {
  // A runtime folder others may enter is passed over for a folder of ours.
  const std::string open_dir = dir.path() + "/open";
  std::filesystem::create_directory(open_dir);
  std::filesystem::permissions(open_dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
  const std::string fallback = dir.path() + "/ours";
  EXPECT_EQ(InstanceServer::socket_path_in(open_dir, fallback), fallback + "/" + InstanceServer::SOCKET_NAME);
  struct stat st {};
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No runtime folder, or a relative one: the same.
  EXPECT_EQ(InstanceServer::socket_path_in("", fallback), fallback + "/" + InstanceServer::SOCKET_NAME);
  EXPECT_EQ(InstanceServer::socket_path_in("run", fallback), fallback + "/" + InstanceServer::SOCKET_NAME);

  // A fallback that is a link, or open to others, is refused: no socket at all.
  const std::string link = dir.path() + "/link";
  std::filesystem::create_directory_symlink(fallback, link);
  std::string why;
  EXPECT_EQ(InstanceServer::socket_path_in("", link, &why), "");
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(InstanceServer::socket_path_in("", open_dir), "");
}

}  // namespace
