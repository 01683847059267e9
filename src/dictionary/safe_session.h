#pragma once

#include "common/errors.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The "User-Agent" of every HTTP session of the program.
inline constexpr const char* UA =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0 Safari/537.36";

// Ordered name/value pairs: query parameters, form fields (a name may repeat), headers.
using Fields = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string url;      // the URL this response came from
  std::string body;     // raw bytes
  std::string charset;  // from Content-Type, lower case; empty when none was declared
  Fields headers;       // raw header bytes of this response
  bool is_redirect = false;

  // First header of that name, compared without letter case; empty when absent.
  std::string header(std::string_view name) const;
  // Body decoded: no charset, "iso-8859-1" or "latin-1" read as UTF-8; others as declared.
  std::string text() const;
  // Throws VelmoriError("JSONDecodeError", ...) when the body is not JSON.
  nlohmann::ordered_json json() const;
};

// A failed request. kind(): ConnectionError, Timeout, TooManyRedirects, InvalidURL,
// InvalidHeader, HTTPError.
// Messages never hold a query string or a header value.
class HttpError : public VelmoriError {
 public:
  HttpError(std::string kind, const std::string& message, long status = 0)
      : VelmoriError(std::move(kind), message), _status(status) {}
  long status() const { return _status; }

 private:
  long _status;
};

// Throws HttpError("HTTPError") for a status of 400 or above: "404 Client Error for url: ..."
// with the URL's query string left out.
void raise_for_status(const HttpResponse& response);

// One HTTP session over libcurl: default headers, kept-alive connections, and
// redirects followed by our own loop through get_redirect_target. Query and form
// fields are sent in the given order. A redirect goes only to http or https, and
// "Authorization" is not carried to another origin. The time-out holds for each
// request of a redirect chain.
class SafeSession {
 public:
  static constexpr int MAX_REDIRECTS = 30;

  explicit SafeSession(Fields default_headers = {});
  ~SafeSession();
  SafeSession(const SafeSession&) = delete;
  SafeSession& operator=(const SafeSession&) = delete;

  void set_default_header(const std::string& name, const std::string& value);
  // A response body above this size fails with ConnectionError (default 64 MB).
  void set_max_body(std::size_t bytes);

  HttpResponse get(const std::string& url, const Fields& query = {}, const Fields& headers = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
  HttpResponse post(const std::string& url, const Fields& query, const Fields& form,
                    const Fields& headers = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // One POST of `body` as given, to `url` only: a redirect is returned as it came, never
  // followed (a local API must not be sent on to another host).
  HttpResponse post_once(const std::string& url, const std::string& body, const Fields& headers = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // The next URL of a redirect response, or nothing when the response is final.
  std::optional<std::string> get_redirect_target(const HttpResponse& response) const;

 private:
  struct Impl;
  Impl* _impl;
};

// Raw header bytes back to the text that was meant: valid UTF-8 as is, else read as Latin-1.
std::string fix_header_text(std::string_view raw);
// IDNA host, percent-encoded path and query, fragment dropped. Throws HttpError("InvalidURL").
std::string safe_url(const std::string& url);
