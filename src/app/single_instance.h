#pragma once

#include "app/instance_message.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

// One running program per user: a second start hands its work to the first over a local
// socket that only the user may reach, and ends.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* SOCKET_NAME = "velmori_uk.socket";
  // How long a second start waits for the first to answer, and how long a connection may stay
  // open without a whole record.
  static constexpr std::chrono::milliseconds HAND_OVER_WAIT{2000};
  static constexpr std::chrono::milliseconds READ_WAIT{2000};

  // The socket's path: in $XDG_RUNTIME_DIR when that is a folder of the user's own that no one
  // else may enter, else in a folder of ours made for the user alone (/tmp/velmori_uk-UID,
  // mode 0700, refused when it is a link or someone else's). Empty, with `why`, when neither is.
  static std::string socket_path(std::string* why = nullptr);
  // The same rules for a given runtime folder and fallback folder; for tests.
  static std::string socket_path_in(const std::string& runtime_dir, const std::string& fallback_dir,
                                    std::string* why = nullptr);

  enum class HandOver { taken, nobody, refused };
  // From a second start: sends the record and waits for the answer. `nobody` when no program
  // listens there (none runs, or one died and left its socket).
  static HandOver hand_over(const std::string& path, const instance::Message& message,
                            std::chrono::milliseconds wait = HAND_OVER_WAIT);
  // Sends raw bytes; for tests of what the server refuses.
  static HandOver send_bytes(const std::string& path, const std::string& bytes,
                             std::chrono::milliseconds wait = HAND_OVER_WAIT);

  explicit InstanceServer(std::string path, QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens; a socket left by a program that died is removed first. False when another
  // program answers there, or listening fails.
  bool listen();
  const std::string& path() const { return _path; }
  int refused() const { return _refused; }

 signals:
  void arrived(const instance::Message& message);

 private:
  void _connected();
  void _read(QLocalSocket* socket);
  void _answer(QLocalSocket* socket, bool ok);

  std::string _path;
  QLocalServer* _server;
  int _refused = 0;
};
