/*
 * Runs an httplib server on a loopback port for tests and supplies the pieces around it: handlers
 * that answer well or badly, a temporary folder, byte-exact file access and charset conversion.
 * Handlers go in first, start() then binds and serves from a second thread, and stop() ends that
 * thread, at the latest in the destructor.
 */
#include "support/fake_server.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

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
  // The port is bound before the thread exists, so origin() is valid once start() returns. The
  // loop below waits for the server to run, so that a stop() right afterwards finds it running.
  _thread = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
}

void FakeServer::stop() {
  // False before start() and after a first stop(), so the destructor may call this again.
  if (_thread.joinable()) {
    server.stop();
    _thread.join();
  }
}

std::string FakeServer::origin() const { return "http://127.0.0.1:" + std::to_string(_port); }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmori-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the path is copied only afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  _path = tmpl;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal without throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(_path, ec);
}

std::string read_text_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

void write_text_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

FakeHandler reply(std::string body, std::string type, int status) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, type);
  };
}

FakeHandler cut_short(std::string body, std::string type) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
      // A 20-byte body is declared as 20 bytes but sends 10; returning false then ends the
      // transfer.
      if (offset == 0) sink.write(body.data(), body.size() / 2);
      return false;
    });
  };
}

FakeHandler redirect_to(std::string target, int status) {
  return [=](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, status); };
}

std::string encode_as(const std::string& utf8, const char* charset) {
  // Room for four bytes per input byte and a byte order mark: "cat" gets 28.
  std::string out(utf8.size() * 4 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(n));
  return out;
}
