#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

FakeServer::FakeServer() = default;

FakeServer::~FakeServer() { stop(); }

void FakeServer::start() {
  // Headers and body go out as separate writes: with Nagle's algorithm the body waits for
  // the client's delayed acknowledgement, about 40 ms on every request.
  server.set_tcp_nodelay(true);
  _port = server.bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("fake server could not bind");
  _thread = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
}

void FakeServer::stop() {
  if (_thread.joinable()) {
    server.stop();
    _thread.join();
  }
}

std::string FakeServer::origin() const { return "http://127.0.0.1:" + std::to_string(_port); }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmori-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  _path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(_path, ec);
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

void write_text_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}
