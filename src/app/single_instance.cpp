#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* ANSWER_OK = "ok\n";
constexpr const char* ANSWER_REFUSED = "refused\n";

// A folder of the user's own that no one else may enter or write, not reached through a link.
bool private_folder(const std::string& dir, std::string* why) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (why) *why = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    if (why) *why = dir + ": not a private folder of this user";
    return false;
  }
  return true;
}

}  // namespace

std::string InstanceServer::socket_path_in(const std::string& runtime_dir, const std::string& fallback_dir,
                                           std::string* why) {
  if (!runtime_dir.empty() && runtime_dir.front() == '/' && private_folder(runtime_dir, nullptr)) {
    return runtime_dir + "/" + SOCKET_NAME;
  }
  // Made for the user alone; one that already exists must be exactly that.
  if (mkdir(fallback_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = fallback_dir + ": " + std::strerror(errno);
    return {};
  }
  if (!private_folder(fallback_dir, why)) return {};
  return fallback_dir + "/" + SOCKET_NAME;
}

std::string InstanceServer::socket_path(std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return socket_path_in(runtime ? runtime : "", "/tmp/velmori_uk-" + std::to_string(geteuid()), why);
}

InstanceServer::HandOver InstanceServer::send_bytes(const std::string& path, const std::string& bytes,
                                                    std::chrono::milliseconds wait) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  const int ms = static_cast<int>(wait.count());
  // No event loop yet: the second start waits here, and only here.
  if (!socket.waitForConnected(ms)) return HandOver::nobody;
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (!socket.waitForBytesWritten(ms)) return HandOver::refused;
  QByteArray answer;
  while (answer.size() < 16 && !answer.contains('\n')) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(ms)) break;
    answer += socket.read(16 - answer.size());
  }
  return answer == ANSWER_OK ? HandOver::taken : HandOver::refused;
}

InstanceServer::HandOver InstanceServer::hand_over(const std::string& path, const instance::Message& message,
                                                   std::chrono::milliseconds wait) {
  return send_bytes(path, instance::encode(message), wait);
}

InstanceServer::InstanceServer(std::string path, QObject* parent)
    : QObject(parent), _path(std::move(path)), _server(new QLocalServer(this)) {
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  _server->setMaxPendingConnections(4);
  connect(_server, &QLocalServer::newConnection, this, &InstanceServer::_connected);
}

InstanceServer::~InstanceServer() { _server->close(); }

bool InstanceServer::listen() {
  const QString name = QString::fromStdString(_path);
  // Asked first: a private socket is put in place by a rename, which would take the name from
  // a program that runs. Someone answers: it runs. Nobody: a socket left by one that died.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(static_cast<int>(READ_WAIT.count()))) return false;
  QLocalServer::removeServer(name);
  return _server->listen(name);
}

void InstanceServer::_connected() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
    // A peer that never sends a whole record is dropped: one single-shot timer per connection.
    QTimer::singleShot(READ_WAIT, socket, [this, socket] {
      if (socket->property("done").toBool()) return;
      ++_refused;
      socket->abort();
    });
    _read(socket);
  }
}

void InstanceServer::_read(QLocalSocket* socket) {
  if (socket->property("done").toBool()) return;
  QByteArray got = socket->property("got").toByteArray();
  // Never more than one record's worth is kept.
  got += socket->read(static_cast<qint64>(instance::MAX_MESSAGE_BYTES) + 1 - got.size());
  socket->setProperty("got", got);
  const std::string_view bytes(got.constData(), static_cast<std::size_t>(got.size()));
  if (bytes.size() > instance::MAX_MESSAGE_BYTES) return _answer(socket, false);
  if (!instance::complete(bytes)) return;
  const auto message = instance::decode(bytes);
  _answer(socket, message.has_value());
  if (message) emit arrived(*message);
}

void InstanceServer::_answer(QLocalSocket* socket, bool ok) {
  socket->setProperty("done", true);
  if (!ok) ++_refused;
  socket->write(ok ? ANSWER_OK : ANSWER_REFUSED);
  socket->disconnectFromServer();
}
