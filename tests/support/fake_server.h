#pragma once

#include <httplib.h>

#include <string>
#include <thread>

// An httplib server on 127.0.0.1 with an ephemeral port, running on its own thread.
// Register handlers on `server` before calling start().
class FakeServer {
 public:
  FakeServer();
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  void start();
  void stop();
  int port() const { return _port; }
  std::string origin() const;  // "http://127.0.0.1:PORT"

  httplib::Server server;

 private:
  int _port = 0;
  std::thread _thread;
};

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& data);
