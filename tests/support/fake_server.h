#pragma once

#include <httplib.h>

#include <functional>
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

// Canned answers of a faulty service, for the handlers of a FakeServer.
using FakeHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
FakeHandler reply(std::string body, std::string type = "application/json", int status = 200);
// Declares the whole length, sends the first half and drops the connection.
FakeHandler cut_short(std::string body, std::string type = "application/json");
FakeHandler redirect_to(std::string target, int status = 302);

// `utf8` in another charset, through ICU.
std::string encode_as(const std::string& utf8, const char* charset);
