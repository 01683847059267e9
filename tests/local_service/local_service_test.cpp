/*
 * Starts LocalService on a loopback port with a small dictionary and checks what comes back over
 * HTTP. Answers are compared with what the same shared dictionary returns directly from api_page
 * and search_page, so a difference points to the service or the client. VelmoriClient makes the
 * ordinary requests; connect_to, raw_request and read_answer work on bare sockets, where a test
 * must control the bytes or the timing. The service loads in the background: loading() turns false
 * once there is a dictionary or a failure text, so tests of a failed load call wait_loaded first.
 */
#include "local_service/local_service.h"

#include "common/errors.h"
#include "dictionary/client.h"
#include "support/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

namespace {

using ::testing::HasSubstr;

// Enough entries that start with テスト for three pages.
std::string small_edict() {
  std::string text =
      "犬 [いぬ] /(n) dog/(P)/\n"
      "猫 [ねこ] /(n) cat/(P)/\n"
      "食べる [たべる] /(v1,vt) (1) to eat/(2) to live on (e.g. a salary)/(P)/\n"
      "行く [いく] /(v5k-s,vi) to go/(P)/\n";
  // 45 endings, one entry each, which pages of 20 divide into 20, 20 and 5. The tests count on
  // these numbers.
  const char* tails[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ",
                         "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ",
                         "ま", "み", "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を"};
  int n = 0;
  for (const char* tail : tails) {
    text += std::string("テスト") + tail + " [てすと" + tail + "] /(n) test word " + std::to_string(++n) + "/\n";
  }
  return encode_as(text, "EUC-JP");
}

std::shared_ptr<const LocalDictionary> shared_dictionary() {
  // One object serves both the services and the expected answers, so a test can compare pointers
  // too. A static local is built once even when a loader's thread and the test's thread arrive
  // together.
  static const std::shared_ptr<const LocalDictionary> dictionary = LocalDictionary::from_bytes(small_edict());
  return dictionary;
}

LocalService::Loader ready_loader() {
  return [] { return shared_dictionary(); };
}

// Polls each millisecond without a time limit, so the service's loader must end by itself.
void wait_loaded(const LocalService& service) {
  while (service.loading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

nlohmann::json plain(const std::vector<DictionaryEntry>& entries) {
  return nlohmann::json::parse(DictionaryEntry(entries).dump());
}

nlohmann::json expected_data(std::string_view keyword, int page) {
  nlohmann::json data = shared_dictionary()->api_page(keyword, page)["data"];
  // A page without "data" reads as null here; the empty array makes it equal to the client's empty
  // list.
  return data.is_null() ? nlohmann::json::array() : data;
}

// The body of the last page the client recorded.
std::string last_body(const VelmoriClient& client) {
  const std::string all = client.last_json();
  // The record may hold several pages, so the marker is sought from the end and the body starts
  // after that marker's line. Without a marker both finds give npos, npos + 1 wraps to 0 and the
  // whole record is returned.
  const std::size_t start = all.rfind("--- html page ");
  const std::size_t body = all.find('\n', start);
  return all.substr(body + 1);
}

struct RawAnswer {
  // Stays 0 when no connection was made or too little came back, which equals no status a test
  // expects.
  int status = 0;
  std::string body;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int port_of(const LocalService& service) { return std::stoi(service.origin().substr(service.origin().rfind(':') + 1)); }

RawAnswer read_answer(int fd) {
  std::string all;
  char chunk[4096];
  // Reads until the service closes the connection or an error comes, which is why get_request
  // sends Connection: close. On a connection kept open recv would go on waiting.
  for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  RawAnswer answer;
  // A status line such as "HTTP/1.1 200" has nine characters before the three digits, so twelve
  // must be there.
  if (all.size() > 12) answer.status = std::stoi(all.substr(9, 3));
  const std::size_t end = all.find("\r\n\r\n");
  if (end != std::string::npos) answer.body = all.substr(end + 4);
  return answer;
}

// One request as written, on its own connection, which the service closes after it.
RawAnswer raw_request(const LocalService& service, const std::string& request) {
  const int fd = connect_to(port_of(service));
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return read_answer(fd);
}

std::string get_request(const std::string& target, const std::string& host_line) {
  // host_line goes in as written, so it must bring its own line end and can hold two Host lines.
  return "GET " + target + " HTTP/1.1\r\n" + host_line + "Connection: close\r\n\r\n";
}

TEST(LocalService, ServesBothPageKindsToTheClientPageByPage) {
  LocalService service(ready_loader(), "fixture");
  EXPECT_THAT(service.origin(), ::testing::StartsWith("http://127.0.0.1:"));
  VelmoriClient client(service.origin(), [](double) {});

  const std::vector<DictionaryEntry> dog = client.words("犬");
  ASSERT_FALSE(dog.empty());
  EXPECT_EQ(dog[0]["japanese"][0]["word"], "犬");
  EXPECT_EQ(dog[0]["japanese"][0]["reading"], "いぬ");

  // Three pages of 20, 20 and 5, then an empty one; each exactly the dictionary's own answer.
  std::size_t total = 0;
  for (int page = 1; page <= 4; ++page) {
    const std::vector<DictionaryEntry> got = client.words("テスト", page);
    EXPECT_EQ(plain(got), expected_data("テスト", page)) << "page " << page;
    total += got.size();
    if (page == 4) {
      EXPECT_TRUE(got.empty());
    }
  }
  EXPECT_EQ(total, 45u);

  for (int page : {1, 2, 3}) {
    EXPECT_TRUE(client.html_page("テスト", page).empty()) << "EDICT has no example sentences";
    EXPECT_EQ(last_body(client), shared_dictionary()->search_page("テスト", page)) << "page " << page;
  }

  // A whole search through the client: portions of 20, 20 and 5.
  client.reset();
  int next_page = 1;
  for (std::size_t size : {20u, 20u, 5u}) {
    const FetchResult portion = client.fetch_pages("テスト", next_page, true);
    EXPECT_EQ(portion.entries.size(), size);
    EXPECT_EQ(portion.example_error, "");
    // False for the two full portions and true already with the 5, so the end is known without
    // asking for an empty portion.
    EXPECT_EQ(portion.exhausted, size < 20);
    next_page = portion.next_page;
  }
}

TEST(LocalService, AnyKeywordGivesTheDictionarysAnswerOrAnEmptyPage) {
  LocalService service(ready_loader(), "fixture");
  VelmoriClient client(service.origin(), [](double) {});
  std::string long_keyword;
  for (int i = 0; i < 10000; ++i) long_keyword += "犬";
  // Text that could be taken for part of the URL, bytes that are not UTF-8, and a NUL, whose
  // string is given its length, 1 + 3 = 4 bytes, because it would otherwise end at the first byte.
  const std::vector<std::string> keywords = {
      "%", "%41", "%%", "#", "#犬", "/", "犬/猫", ".", "..", "../../../../etc/passwd", "/search/..", "?page=2",
      "&keyword=猫", "a+b c", "\xff\xfe\x80", "犬\xe3", "\n", "\r\n犬", std::string("\0犬", 4), "", "   ",
      long_keyword, std::string(10000, 'a'),
  };
  for (const std::string& keyword : keywords) {
    SCOPED_TRACE(::testing::PrintToString(keyword.substr(0, 40)));
    for (int page : {1, 2}) {
      std::vector<DictionaryEntry> got;
      ASSERT_NO_THROW(got = client.words(keyword, page));
      // Decoding once too often on the way would turn %41 into A and give another answer than the
      // dictionary asked directly.
      EXPECT_EQ(plain(got), expected_data(keyword, page));
      // curl resolves a path of dots ("/search/.." is "/") before sending, as for any service.
      if (keyword == "." || keyword == "..") continue;
      ASSERT_NO_THROW(client.html_page(keyword, page));
      EXPECT_EQ(last_body(client), shared_dictionary()->search_page(keyword, page));
    }
  }
}

TEST(LocalService, ARequestBeforeTheDictionaryIsReadyWaitsForIt) {
  std::promise<void> release;
  // A lambda that captures a shared_future stays copyable, which one holding a std::future would
  // not.
  std::shared_future<void> released = release.get_future().share();
  LocalService service(
      [released] {
        released.wait();
        return shared_dictionary();
      },
      "fixture");
  // The constructor has returned although the loader is still blocked, so loading must not run on
  // the caller's thread.
  EXPECT_TRUE(service.loading());
  EXPECT_EQ(service.dictionary(), nullptr);

  const int fd = connect_to(port_of(service));
  ASSERT_GE(fd, 0);
  const std::string request =
      get_request("/api/v1/search/words?keyword=%E7%8A%AC&page=1", "Host: " + service.origin().substr(7) + "\r\n");
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  pollfd waiting{fd, POLLIN, 0};
  // A timeout of 0 looks once without waiting. The loader cannot finish before set_value below, so
  // an answer here could not have come from the dictionary.
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "answered before the dictionary was loaded";

  // The client's own request, waiting too.
  auto by_client = std::async(std::launch::async, [&] {
    VelmoriClient client(service.origin(), [](double) {});
    return client.words("猫");
  });
  release.set_value();
  const RawAnswer answer = read_answer(fd);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(nlohmann::json::parse(answer.body), shared_dictionary()->api_page("犬", 1));
  EXPECT_EQ(plain(by_client.get()), expected_data("猫", 1));
  EXPECT_FALSE(service.loading());
  EXPECT_EQ(service.dictionary(), shared_dictionary());
  EXPECT_EQ(service.failure(), "");
}

TEST(LocalService, AFailedLoadIsReportedAndEveryRequestFails) {
  TempDir dir;
  write_text_file(dir.file("empty"), "");
  for (const std::string& path : {std::string("/nonexistent/edict"), dir.path(), dir.file("empty")}) {
    SCOPED_TRACE(path);
    LocalService service(path);
    wait_loaded(service);
    EXPECT_EQ(service.dictionary(), nullptr);
    EXPECT_THAT(service.failure(), HasSubstr("辞書ファイル " + path + " を読み込めませんでした。"));
    EXPECT_THAT(service.failure(), HasSubstr("edict パッケージが必要です"));

    VelmoriClient client(service.origin(), [](double) {});
    // EXPECT_THROW would not check the status, so the exception is caught by hand and ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
      client.words("犬");
      ADD_FAILURE() << "no failure";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.status(), 503);
    }
    EXPECT_THROW(client.html_page("犬"), HttpError);
  }

  // The return type is spelled out because a lambda that just throws would be deduced as returning
  // void. The exception must end up as failure text and not escape from the loading.
  LocalService thrown([]() -> std::shared_ptr<const LocalDictionary> { throw std::bad_alloc(); }, "x");
  wait_loaded(thrown);
  EXPECT_EQ(thrown.failure(), LocalService::failure_text("x", "MemoryError: out of memory"));
}

TEST(LocalService, RefusesOtherHostsMethodsAndPaths) {
  LocalService service(ready_loader(), "fixture");
  const std::string host = service.origin().substr(7);
  const std::string api = "/api/v1/search/words?keyword=dog";
  struct Case {
    std::string request;
    int status;
  };
  // The Host value must equal address and port: localhost with the right port and the address
  // without a port both get 403. The case of the header's name and spaces around its value do not
  // matter. substr(10) drops the address and its colon and leaves the port.
  const Case cases[] = {
      {get_request(api, "Host: " + host + "\r\n"), 200},
      {get_request(api, "hOsT:   " + host + "  \r\n"), 200},
      {get_request("/search/dog?page=1", "Host: " + host + "\r\n"), 200},
      // A page of another site whose name now points at 127.0.0.1.
      {get_request(api, "Host: attacker.example:" + host.substr(10) + "\r\n"), 403},
      {get_request(api, "Host: localhost:" + host.substr(10) + "\r\n"), 403},
      {get_request(api, "Host: 127.0.0.1\r\n"), 403},
      {get_request(api, ""), 403},
      {get_request(api, "Host: " + host + "\r\nHost: attacker.example\r\n"), 400},
      {"POST " + api + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405},
      {"GET " + api + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 3\r\n\r\nabc", 400},
      {get_request("/", "Host: " + host + "\r\n"), 404},
      {get_request("/api/v1/search/words/../../../etc/passwd", "Host: " + host + "\r\n"), 404},
      {get_request("/searchx", "Host: " + host + "\r\n"), 404},
      {"GET\r\n\r\n", 400},
      {"GET / SPDY/9\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const RawAnswer answer = raw_request(service, c.request);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) {
      EXPECT_FALSE(answer.body.empty());
    }
  }
}

TEST(LocalService, TwoServicesAtOnceEachOnItsOwnPort) {
  LocalService first(ready_loader(), "fixture");
  LocalService second(ready_loader(), "fixture");
  EXPECT_NE(first.origin(), second.origin());
  VelmoriClient to_first(first.origin(), [](double) {});
  VelmoriClient to_second(second.origin(), [](double) {});
  EXPECT_EQ(plain(to_first.words("猫")), expected_data("猫", 1));
  EXPECT_EQ(plain(to_second.words("猫")), expected_data("猫", 1));
}

// A proxy of the user's environment could never reach this machine's loopback.
TEST(LocalService, ReachedPastAProxyOfTheEnvironment) {
  LocalService service(ready_loader(), "fixture");
  // Puts the variable back when the test leaves, also by an exception. The optional keeps unset
  // apart from empty, and the value is copied because setenv may invalidate what getenv returned.
  struct SavedEnv {
    const char* name;
    std::optional<std::string> value;
    explicit SavedEnv(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) value = v;
    }
    ~SavedEnv() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
  } saved_proxy("http_proxy"), saved_no_proxy("no_proxy"), saved_upper("NO_PROXY");
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // http_proxy now names a proxy and both no_proxy variables are gone, so the request arrives only
  // if the client itself passes over the proxy for this address.
  VelmoriClient client(service.origin(), [](double) {});
  std::vector<DictionaryEntry> got;
  EXPECT_NO_THROW(got = client.words("犬"));
  EXPECT_EQ(plain(got), expected_data("犬", 1));
}

}  // namespace
