/*
 * Answers HTTP GET requests on a loopback socket from a dictionary that loads in the background.
 * The constructor binds the socket, then starts an acceptor thread and a loader thread; the
 * acceptor gives each connection its own thread, which reads request heads, parses them and sends
 * back what answer() builds. Requests for words block in wait_ready() until the loader publishes a
 * dictionary or a failure text under one lock. The destructor raises the stop flag, wakes the
 * waiters, then joins the acceptor, the connections and last the loader, so no thread outlives the
 * shared state.
 */
#include "local_service/local_service.h"

#include "common/errors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr const char* API_PATH = "/api/v1/search/words";
constexpr std::string_view SEARCH_PREFIX = "/search/";
// A 10,000-character keyword is about 90 KB once percent-encoded.
constexpr std::size_t MAX_HEAD = 1 << 20;
// An idle kept-alive connection is dropped after this; the client reconnects.
constexpr int IDLE_SECONDS = 120;
constexpr int LOAD_NICENESS = 10;

// The parts of a request head that answer() and serve() decide on; other fields are dropped.
// keep_alive starts true because that is the HTTP/1.1 default.
struct Request {
  std::string method;
  std::string target;
  std::string host;
  bool has_host = false;
  bool has_body = false;
  bool keep_alive = true;
};

struct Reply {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
};

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

// ASCII only and independent of the locale; bytes of UTF-8 sequences pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX as its byte; a '%' without two hex digits stays as it is.
std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both digits must lie inside the string: %41 gives 4 * 16 + 1 = 65, 'A', while a trailing
    // "%4" is copied as it stands.
    if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The first value of `name` in a query string.
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    // The name is decoded before it is compared, so an escaped spelling of it matches too.
    if (percent_decode(pair.substr(0, eq), true) != name) continue;
    // A name without '=' counts as present with an empty value, which page_number() turns into
    // page 0, not 1.
    return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

// Absent: the first page. Not a whole number: 0, a page that is always empty.
int page_number(std::string_view query) {
  const std::optional<std::string> text = query_value(query, "page");
  if (!text) return 1;
  int page = 0;
  const char* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data(), end, page);
  // The whole text must be consumed: "2x", an empty value and a number too large for int all give
  // 0.
  return (error == std::errc() && at == end) ? page : 0;
}

// Takes the head without its closing blank line, so the last field has no line break after it and
// ends the loop. Nothing is returned for a malformed request line, another HTTP version or a
// repeated Host.
std::optional<Request> parse_head(std::string_view head) {
  Request request;
  std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  // The first and last spaces must differ, which makes three parts. In "GET /a HTTP/1.1" they are
  // at 3 and 6, so the target is the 2 characters from 4.
  if (first == std::string_view::npos || last == first) return std::nullopt;
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, last - first - 1));
  const std::string_view version = line.substr(last + 1);
  if (version == "HTTP/1.0") {
    // No field below sets this back to true, so an HTTP/1.0 connection ends after one reply.
    request.keep_alive = false;
  } else if (version != "HTTP/1.1") {
    return std::nullopt;
  }
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = field.substr(0, colon);
    const std::string_view value = trim_ows(field.substr(colon + 1));
    if (same_ascii(name, "host")) {
      if (request.has_host) return std::nullopt;  // two Host fields
      request.has_host = true;
      request.host = std::string(value);
    } else if (same_ascii(name, "content-length")) {
      // Only the literal "0" counts as no body; any other length marks the request for refusal.
      if (value != "0") request.has_body = true;
    } else if (same_ascii(name, "transfer-encoding")) {
      request.has_body = true;
    } else if (same_ascii(name, "connection") && same_ascii(value, "close")) {
      request.keep_alive = false;
    }
  }
  return request;
}

// send() may take only part of the data, so the loop drops what was sent and goes on. MSG_NOSIGNAL
// makes a closed peer an error return instead of a SIGPIPE that would end the process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool send_reply(int fd, const Reply& reply, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  head += "Content-Type: " + reply.type + "\r\n";
  // Counted in bytes, not characters; a client on a kept-alive connection finds the end of the
  // body by it.
  head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\n";
  if (reply.status == 405) head += "Allow: GET\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return send_all(fd, head + reply.body);
}

}  // namespace

struct LocalService::Impl {
  // One accepted client. The serving thread sets done as its last step, and reap() reads it from
  // another thread, hence the atomic. The descriptor stays open until reap() has joined the
  // thread.
  struct Connection {
    int fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  std::string source;
  std::string origin;
  std::string host;  // the Host field every request must carry
  int listen_fd = -1;

  // Guards dictionary, failure and stopping; changed is notified after any of them is set while
  // threads run.
  mutable std::mutex lock;
  std::condition_variable changed;
  std::shared_ptr<const LocalDictionary> dictionary;
  std::string failure;
  bool stopping = false;

  // Guards the list only. Serving threads never take it, so reap() can join them while it is held.
  std::mutex connections_lock;
  std::list<Connection> connections;

  std::thread loader;
  std::thread acceptor;

  // Runs on the loader thread. Every outcome, a null result and exceptions included, ends with
  // either a dictionary or a non-empty failure; without one of them wait_ready() would go on
  // waiting.
  void load(const Loader& load_fn) {
    // Below the window's own thread, so its first paint does not wait for the load on a
    // machine of two cores; threads the load starts take the same priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), LOAD_NICENESS);
    std::shared_ptr<const LocalDictionary> loaded;
    std::string failed;
    try {
      loaded = load_fn();
      if (!loaded) failed = failure_text(source, "DictionaryError: nothing loaded");
    } catch (const std::exception& e) {
      failed = failure_text(source, describe_failure(e));
    } catch (...) {
      failed = failure_text(source, "Error: unknown failure");
    }
    {
      // Both are set under one lock, so a reader never sees the load ended with neither of them in
      // place.
      std::lock_guard guard(lock);
      dictionary = std::move(loaded);
      failure = std::move(failed);
    }
    changed.notify_all();
  }

  bool open_socket() {
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port: a second running copy gets its own
    socklen_t length = sizeof address;
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd, SOMAXCONN) != 0 ||
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listen_fd);
      listen_fd = -1;
      return false;
    }
    host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    origin = "http://" + host;
    return true;
  }

  void accept_loop() {
    for (;;) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      {
        std::lock_guard guard(lock);
        // Checked after every accept4(), because the destructor's shutdown makes the call return;
        // a client accepted at that moment is closed unserved.
        if (stopping) {
          if (fd >= 0) ::close(fd);
          return;
        }
      }
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: try again shortly rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      // Small replies go out at once instead of waiting for earlier data to be acknowledged.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The limit applies to each recv(), so it also ends a connection that stalls in the middle
      // of a head.
      timeval idle{IDLE_SECONDS, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
      std::lock_guard guard(connections_lock);
      // Finished connections are collected here, when the next client arrives; until then their
      // threads and descriptors remain.
      reap(false);
      // A std::list keeps its elements in place, so the reference held by the thread stays valid
      // while others are added or erased.
      Connection& connection = connections.emplace_back();
      connection.fd = fd;
      // connections_lock is held until the thread is stored, so reap() cannot join an element
      // whose thread is not yet set.
      connection.thread = std::thread([this, &connection] {
        serve(connection.fd);
        // Closed when reaped, so no new connection can take the number while a stop shuts it.
        ::shutdown(connection.fd, SHUT_RDWR);
        connection.done = true;
      });
    }
  }

  // Joins and closes finished connections (all of them when `all`); under connections_lock.
  void reap(bool all) {
    for (auto it = connections.begin(); it != connections.end();) {
      if (!all && !it->done) {
        ++it;
        continue;
      }
      // Wakes a thread blocked in recv(); without it the join could last until the idle limit.
      if (all) ::shutdown(it->fd, SHUT_RDWR);
      it->thread.join();
      ::close(it->fd);
      it = connections.erase(it);
    }
  }

  // Handles the requests of one connection in turn. Bytes after a head stay in the buffer, so a
  // request sent early is answered next without another read.
  void serve(int fd) {
    std::string buffer;
    for (;;) {
      std::size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        // Tested before each read, so the buffer can pass the limit by up to one chunk, and a head
        // completed by that chunk is still accepted.
        if (buffer.size() > MAX_HEAD) {
          send_reply(fd, Reply{431, "text/plain; charset=utf-8", "request too large"}, false);
          return;
        }
        char chunk[16384];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        // 0 means the peer closed; a negative value includes the idle timeout. Neither gets a
        // reply.
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      const std::optional<Request> request = parse_head(std::string_view(buffer).substr(0, end));
      buffer.erase(0, end + 4);
      if (!request) {
        send_reply(fd, Reply{400, "text/plain; charset=utf-8", "bad request"}, false);
        return;
      }
      const Reply reply = answer(*request);
      // A request with a body is refused and its body never read: the connection ends.
      const bool keep_alive = request->keep_alive && !request->has_body;
      if (!send_reply(fd, reply, keep_alive) || !keep_alive) return;
    }
  }

  // The cheap refusals come first, so only a well-formed request for a known path waits for the
  // dictionary.
  Reply answer(const Request& request) {
    // Only this origin: a web page that renames its own host to 127.0.0.1 gets nothing.
    if (!request.has_host || !same_ascii(request.host, host)) return {403, "text/plain; charset=utf-8", "forbidden"};
    if (request.has_body) return {400, "text/plain; charset=utf-8", "bad request"};
    if (request.method != "GET") return {405, "text/plain; charset=utf-8", "GET only"};
    const std::string_view target = request.target;
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    const bool api = path == API_PATH;
    if (!api && !path.starts_with(SEARCH_PREFIX)) return {404, "text/plain; charset=utf-8", "not found"};

    // This shared pointer keeps the dictionary alive for the whole reply, with no lock held during
    // the search.
    const std::shared_ptr<const LocalDictionary> words = wait_ready();
    if (!words) {
      std::lock_guard guard(lock);
      // Null with no failure text can only mean that the service is stopping.
      return {503, "text/plain; charset=utf-8", failure.empty() ? std::string("stopping") : failure};
    }
    const int page = page_number(query);
    try {
      if (api) {
        const std::string keyword = query_value(query, "keyword").value_or("");
        // The replace handler puts a substitute character for invalid UTF-8, where the default
        // would throw; non-ASCII text is written unescaped.
        return {200, "application/json; charset=utf-8",
                words->api_page(keyword, page).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
      }
      // In a path '+' is an ordinary character, so it is not turned into a space as in a query.
      const std::string keyword = percent_decode(path.substr(SEARCH_PREFIX.size()), false);
      return {200, "text/html; charset=utf-8", words->search_page(keyword, page)};
    } catch (const std::exception& e) {
      return {500, "text/plain; charset=utf-8", describe_failure(e)};
    }
  }

  // The dictionary, once the load has ended; null after a failed load or when stopping.
  std::shared_ptr<const LocalDictionary> wait_ready() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return dictionary || !failure.empty() || stopping; });
    // Stopping wins even over a loaded dictionary, so waiting requests end quickly.
    return stopping ? nullptr : dictionary;
  }
};

// The path is copied into the closure because the load runs on another thread, after this argument
// is gone.
LocalService::LocalService(std::string edict_path)
    : LocalService([edict_path] { return LocalDictionary::load(edict_path); }, edict_path) {}

LocalService::LocalService(Loader loader, std::string source) : _impl(std::make_unique<Impl>()) {
  _impl->source = std::move(source);
  if (!_impl->open_socket()) {
    // With no socket neither thread starts: origin still has the form of an address, and the
    // failure text makes loading() false from the outset.
    _impl->origin = "http://127.0.0.1:0";
    _impl->failure = failure_text(_impl->source, std::string("ConnectionError: no loopback port: ") +
                                                     std::strerror(errno));
    return;
  }
  // The threads hold a bare pointer to Impl, valid because the destructor joins both before _impl
  // is released.
  _impl->acceptor = std::thread([impl = _impl.get()] { impl->accept_loop(); });
  _impl->loader = std::thread([impl = _impl.get(), loader = std::move(loader)] { impl->load(loader); });
}

LocalService::~LocalService() {
  {
    // Set under the lock so that a waiter cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard guard(_impl->lock);
    _impl->stopping = true;
  }
  _impl->changed.notify_all();
  if (_impl->listen_fd >= 0) {
    ::shutdown(_impl->listen_fd, SHUT_RDWR);  // wakes the acceptor
    // Joined before reap(true), so no connection can be added after the list is emptied.
    _impl->acceptor.join();
    ::close(_impl->listen_fd);
    std::lock_guard guard(_impl->connections_lock);
    _impl->reap(true);
  }
  // The load cannot be interrupted, so destruction lasts until it returns.
  if (_impl->loader.joinable()) _impl->loader.join();
}

// Needs no lock: origin is written only during construction.
const std::string& LocalService::origin() const { return _impl->origin; }

std::shared_ptr<const LocalDictionary> LocalService::dictionary() const {
  std::lock_guard guard(_impl->lock);
  return _impl->dictionary;
}

bool LocalService::loading() const {
  std::lock_guard guard(_impl->lock);
  return !_impl->dictionary && _impl->failure.empty();
}

std::string LocalService::failure() const {
  std::lock_guard guard(_impl->lock);
  return _impl->failure;
}

std::string LocalService::failure_text(std::string_view source, std::string_view detail) {
  return "辞書ファイル " + std::string(source) +
         " を読み込めませんでした。Debian の edict パッケージが必要です（" + std::string(detail) + "）";
}
