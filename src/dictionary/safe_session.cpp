/*
 * Performs HTTP GET and POST over one reusable libcurl handle, repairing URLs and following
 * redirects itself. A public call locks the session, prepares the URL and merges headers; request
 * then repeats perform for each redirect hop, while post_once calls perform a single time. perform
 * sets up the handle afresh, collects headers and body through callbacks into a Transfer and turns
 * curl failures into HttpError. HTTP error statuses come back as ordinary responses until
 * raise_for_status is called on them. The mutex guards the handle, the default headers and the
 * body limit together.
 */
#include "dictionary/safe_session.h"

#include "common/text.h"

#include <curl/curl.h>
#include <idna.h>
#include <idn-free.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// ---- URL pieces -----------------------------------------------------------

struct UrlParts {
  std::string scheme;
  // Kept apart from netloc because "//" may be followed by an empty host; join_url writes the
  // slashes back from this flag, and prepare_url reports a missing host with it.
  bool has_authority = false;
  std::string netloc;
  std::string path;
  std::string query;
  std::string fragment;
};

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(unsigned char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

// Folds only ASCII letters and ignores the locale, which suits header names, schemes and parameter
// names.
bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain string search; outside input never meets std::regex.
UrlParts split_url(std::string_view url) {
  UrlParts parts;
  std::string_view rest = url;
  std::size_t colon = rest.find(':');
  // A colon counts as the end of a scheme only if the text before it starts with a letter and
  // holds just scheme characters. "/a:b" has no scheme, whereas "localhost:80/x" yields the scheme
  // "localhost", which prepare_url then refuses.
  if (colon != std::string_view::npos && colon > 0 && is_alpha(static_cast<unsigned char>(rest[0]))) {
    bool valid = true;
    for (std::size_t i = 0; i < colon; ++i) {
      unsigned char c = static_cast<unsigned char>(rest[i]);
      if (!is_alnum(c) && c != '+' && c != '-' && c != '.') {
        valid = false;
        break;
      }
    }
    if (valid) {
      parts.scheme = std::string(rest.substr(0, colon));
      rest.remove_prefix(colon + 1);
    }
  }
  if (rest.substr(0, 2) == "//") {
    parts.has_authority = true;
    rest.remove_prefix(2);
    std::size_t end = rest.find_first_of("/?#");
    if (end == std::string_view::npos) end = rest.size();
    parts.netloc = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  parts.path = std::string(rest);
  return parts;
}

// Recomposed without fragment; "?" only before a non-empty query.
std::string join_url(const UrlParts& parts) {
  std::string out;
  if (!parts.scheme.empty()) out += parts.scheme + ":";
  if (parts.has_authority) out += "//" + parts.netloc;
  out += parts.path;
  if (!parts.query.empty()) out += "?" + parts.query;
  return out;
}

std::string host_and_port(const std::string& netloc) {
  // The last "@" ends the user info, so an "@" inside a password does not become part of the host.
  std::size_t at = netloc.rfind('@');
  return at == std::string::npos ? netloc : netloc.substr(at + 1);
}

// What a failure message may show of a URL: no user info, query or fragment.
std::string describe_url(const std::string& url) {
  UrlParts parts = split_url(url);
  std::string out;
  if (!parts.scheme.empty()) out += parts.scheme + ":";
  if (parts.has_authority) out += "//" + host_and_port(parts.netloc);
  out += parts.path;
  return out;
}

const char HEX[] = "0123456789ABCDEF";

void append_escape(std::string& out, unsigned char c) {
  out += '%';
  out += HEX[c >> 4];
  out += HEX[c & 0x0F];
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "é" gives "%C3%A9". Letters
// and digits stay, as do the ASCII characters listed in keep.
std::string percent_encode(std::string_view s, std::string_view keep) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || (c < 0x80 && keep.find(ch) != std::string_view::npos))
      out += ch;
    else
      append_escape(out, c);
  }
  return out;
}

// application/x-www-form-urlencoded: space as '+', only letters, digits and "_.-~" kept.
std::string form_encode(const Fields& fields) {
  std::string out;
  auto encode = [&out](std::string_view s) {
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (is_alnum(c) || ch == '_' || ch == '.' || ch == '-' || ch == '~')
        out += ch;
      else if (ch == ' ')
        out += '+';
      else
        append_escape(out, c);
    }
  };
  // Order and duplicate names are preserved, and an empty value still gets its "=". The pair ("a
  // b", "1&2") becomes "a+b=1%262".
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    encode(fields[i].first);
    out += '=';
    encode(fields[i].second);
  }
  return out;
}

// Both sets contain "%", so escapes already in a URL are left alone: "/a%20b c" becomes
// "/a%20b%20c". This also means that running safe_url on its own result changes nothing.
const std::string_view PATH_KEEP = "/%:@!$&'()*+,;=-._~";
const std::string_view QUERY_KEEP = "=&%/:?@!$'()*+,;-._~";

std::string idna_netloc(const std::string& netloc) {
  // An ASCII netloc is returned untouched, without any IDNA processing.
  if (is_ascii(netloc)) return netloc;
  std::size_t at = netloc.rfind('@');
  std::string userinfo = at == std::string::npos ? "" : netloc.substr(0, at + 1);
  std::string hostport = at == std::string::npos ? netloc : netloc.substr(at + 1);
  if (!is_ascii(hostport)) {
    char* out = nullptr;
    int rc = idna_to_ascii_8z(hostport.c_str(), &out, IDNA_ALLOW_UNASSIGNED);
    if (rc != IDNA_SUCCESS) {
      if (out) idn_free(out);
      throw HttpError("InvalidURL",
                      std::string("Cannot convert the host name to IDNA: ") + idna_strerror(static_cast<Idna_rc>(rc)));
    }
    // The result is copied into hostport before libidn's buffer is released; out must not be used
    // after that.
    hostport = out;
    idn_free(out);
  }
  // Non-ASCII user info cannot go through IDNA; escape it so the URL stays ASCII.
  if (!is_ascii(userinfo)) userinfo = percent_encode(userinfo, "%:@!$&'()*+,;=-._~");
  return userinfo + hostport;
}

// ---- headers --------------------------------------------------------------

bool is_ows(char c) { return c == ' ' || c == '\t'; }

// Besides blanks, the right end also loses CR and LF, so a raw header line may be passed in. The
// view still points into the caller's text.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && is_ows(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_ows(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

void remove_header(Fields& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return equals_nocase(h.first, name); });
}

// Replaces every header of that name, whatever its case, and appends the new one at the end, so
// "accept" and "Accept" cannot both remain.
void put_header(Fields& headers, const std::string& name, const std::string& value) {
  remove_header(headers, name);
  headers.emplace_back(name, value);
}

bool has_header(const Fields& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equals_nocase(h.first, name); });
}

// Walks the parameters after the first ";" and returns the first charset in lower case without
// quotes: text/html; charset="UTF-8" gives utf-8. Without such a parameter the result is empty.
std::string charset_of(const std::string& content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string::npos) {
    std::size_t next = content_type.find(';', pos + 1);
    std::string_view param = std::string_view(content_type).substr(
        pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && equals_nocase(trim_ows(param.substr(0, eq)), "charset")) {
      std::string_view value = trim_ows(param.substr(eq + 1));
      while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
      return ascii_lower(value);
    }
    pos = next;
  }
  return "";
}

// Other 3xx statuses, such as 300 and 304, are handed back to the caller as they are.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// ---- libcurl --------------------------------------------------------------

constexpr std::size_t DEFAULT_MAX_BODY = 64u * 1024u * 1024u;

// Shared by all sessions, so the global curl setup runs once even if several threads construct
// their first session together.
std::once_flag curl_init_once;

// State for one run of perform, reached by the curl callbacks through their user pointer. It must
// outlive curl_easy_perform.
struct Transfer {
  std::string body;
  Fields headers;
  std::size_t max_body = DEFAULT_MAX_BODY;
  bool too_big = false;
};

// curl calls this once per header line. The return value must equal the number of bytes received,
// because anything else makes curl abort the transfer; lines that fit no case are therefore
// dropped but still counted.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    t->headers.clear();  // a new response (after 1xx) starts its own header block
  } else if (!line.empty() && is_ows(line.front())) {
    if (!t->headers.empty()) {  // obsolete line folding
      std::string_view more = trim_ows(line);
      if (!more.empty()) t->headers.back().second += " " + std::string(more);
    }
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    t->headers.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                            std::string(trim_ows(line.substr(colon + 1))));
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // A body of exactly max_body bytes is accepted. Beyond that, returning 0 makes curl stop with a
  // write error, and too_big lets perform report the real cause.
  if (t->body.size() + n > t->max_body) {
    t->too_big = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurluDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurluPtr = std::unique_ptr<CURLU, CurluDeleter>;

// Gives an empty string both for a part the URL lacks and for a failed lookup. curl allocates the
// text, so it is copied and then freed with curl_free.
std::string curlu_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return "";
  std::string value(out);
  curl_free(out);
  return value;
}

std::string without_fragment(const std::string& url) {
  return url.substr(0, url.find('#'));
}

// RFC 3986 reference resolution through curl's URL parser; the empty and the
// fragment-only reference are done here because they mean the current URL.
std::string resolve_url(const std::string& base, const std::string& ref) {
  if (ref.empty() || ref.front() == '#') return without_fragment(base);
  CurluPtr u(curl_url());
  if (!u) throw std::bad_alloc();
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    throw HttpError("InvalidURL", std::string("Cannot resolve the redirect target (") +
                                      curl_url_strerror(rc) + ") from " + describe_url(base));
  return curlu_part(u.get(), CURLUPART_URL);
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool port_given = false;
};

// An unparsable URL gives an Origin with an empty host, which should_strip_auth treats as a
// different origin.
Origin origin_of(const std::string& url) {
  Origin o;
  CurluPtr u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return o;
  o.scheme = ascii_lower(curlu_part(u.get(), CURLUPART_SCHEME));
  o.host = ascii_lower(curlu_part(u.get(), CURLUPART_HOST));
  o.port_given = !curlu_part(u.get(), CURLUPART_PORT).empty();
  o.port = curlu_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return o;
}

// Credentials stay with the origin they were meant for; an upgrade from http
// to https on the default ports keeps them.
bool should_strip_auth(const std::string& from, const std::string& to) {
  Origin a = origin_of(from), b = origin_of(to);
  if (a.host.empty() || a.host != b.host) return true;
  if (a.scheme == "http" && b.scheme == "https" && (!a.port_given || a.port == "80") &&
      (!b.port_given || b.port == "443"))
    return false;
  return a.scheme != b.scheme || a.port != b.port;
}

bool is_web_scheme(const std::string& scheme) {
  return equals_nocase(scheme, "http") || equals_nocase(scheme, "https");
}

// A message never repeats the query string or a header value, even if curl's text did.
std::string failure_text(CURLcode code, const char* errbuf, const std::string& url,
                         const Fields& headers) {
  std::string text = errbuf && errbuf[0] ? errbuf : curl_easy_strerror(code);
  // Text that contains the query or a header value is replaced whole by curl's generic message.
  // Header values under four characters are not searched for, since they could match ordinary
  // words by chance.
  std::string query = split_url(url).query;
  bool leaks = !query.empty() && text.find(query) != std::string::npos;
  for (const auto& h : headers)
    if (h.second.size() >= 4 && text.find(h.second) != std::string::npos) leaks = true;
  if (leaks) text = curl_easy_strerror(code);
  return text + " (" + describe_url(url) + ")";
}

// Where the JSON reader stopped, and why, but never what it read there: the body may echo
// what the request carried. The library's own text quotes the last token it read.
std::string json_failure_text(std::string_view body, const nlohmann::json::parse_error& e) {
  std::string why = "invalid JSON";
  const std::string what = e.what();
  // The reason lies between the first ": " and "; last read: ". If the library words its message
  // differently, the generic text stays, so nothing from the body slips through.
  const std::size_t quote = what.find("; last read: ");
  const std::size_t start = what.find(": ");
  if (quote != std::string::npos && start != std::string::npos && start < quote)
    why = what.substr(start + 2, quote - start - 2);
  // e.byte counts from 1 and points at the character that stopped the reader (one past the
  // end when the body ended too soon).
  const std::size_t stop = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, body.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < stop; ++i) {
    if (body[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = text::cp_length(body.substr(line_start, stop - line_start)) + 1;
  return why + " at line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
         std::to_string(stop) + ")";
}

}  // namespace

// ---- HttpResponse ---------------------------------------------------------

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equals_nocase(h.first, name)) return h.second;
  return "";
}

std::string HttpResponse::text() const { return text::decode_charset(body, charset); }

// Parses the body after charset decoding, so reported positions refer to the decoded text rather
// than to the received bytes. The parse_error handler must come first because that type derives
// from the general exception.
nlohmann::ordered_json HttpResponse::json() const {
  const std::string decoded = text();
  try {
    return nlohmann::ordered_json::parse(decoded);
  } catch (const nlohmann::json::parse_error& e) {
    throw VelmoriError("JSONDecodeError", json_failure_text(decoded, e));
  } catch (const nlohmann::json::exception&) {
    // A number too large for a double; the library's text would quote it.
    throw VelmoriError("JSONDecodeError", "number out of range");
  }
}

void raise_for_status(const HttpResponse& response) {
  // Anything below 400 passes, including a redirect that was not followed. 404 is reported as a
  // client error, 503 as a server error, and the status travels along in the exception.
  if (response.status < 400) return;
  std::string kind = response.status < 500 ? "Client Error" : "Server Error";
  throw HttpError("HTTPError",
                  std::to_string(response.status) + " " + kind + " for url: " + describe_url(response.url),
                  response.status);
}

// ---- pure URL repair ------------------------------------------------------

std::string fix_header_text(std::string_view raw) {
  // Bytes that are valid UTF-8, plain ASCII included, stay as they are. Others are read as
  // Latin-1, so a lone 0xE9 becomes "é" and the URL code after it gets UTF-8.
  if (text::is_valid_utf8(raw)) return std::string(raw);
  return text::latin1_to_utf8(raw);
}

// Makes the URL ASCII: the host through IDNA, path and query through percent escapes. The fragment
// is lost because join_url leaves it out. Throws HttpError if the host cannot be converted.
std::string safe_url(const std::string& url) {
  UrlParts parts = split_url(url);
  parts.netloc = idna_netloc(parts.netloc);
  parts.path = percent_encode(parts.path, PATH_KEEP);
  parts.query = percent_encode(parts.query, QUERY_KEEP);
  return join_url(parts);
}

// ---- SafeSession ----------------------------------------------------------

struct SafeSession::Impl {
  CURL* curl = nullptr;
  Fields default_headers;
  std::size_t max_body = DEFAULT_MAX_BODY;
  // Not recursive: the public calls take it once and hold it through all redirects, so code
  // reached from request or perform must not lock it again.
  std::mutex mutex;  // one easy handle serves one transfer at a time

  HttpResponse perform(const std::string& method, const std::string& url, const std::string& body,
                       const Fields& headers, std::chrono::milliseconds timeout);
  // Takes its arguments by value because following a redirect rewrites the method, URL, body and
  // headers. self is needed only for get_redirect_target.
  HttpResponse request(const SafeSession& self, std::string method, std::string url, std::string body,
                       Fields headers, std::chrono::milliseconds timeout);
};

namespace {

// A line break inside a value would begin another header line, and a NUL would cut the text short
// when it is passed on as a C string. A bad name is shown as "?" so that it does not end up in the
// message.
void check_header(const std::string& name, const std::string& value) {
  bool bad_name = name.empty() || name.find_first_of(":\r\n\0 \t", 0, 6) != std::string::npos;
  bool bad_value = value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
  if (bad_name || bad_value)
    throw HttpError("InvalidHeader", "Invalid character in the name or value of header '" +
                                         (bad_name ? std::string("?") : name) + "'");
}

std::string prepare_url(const std::string& url, const Fields& query) {
  UrlParts parts = split_url(url);
  if (parts.scheme.empty())
    throw HttpError("InvalidURL", "No scheme supplied (" + describe_url(url) + ")");
  if (!is_web_scheme(parts.scheme))
    throw HttpError("InvalidURL", "Unsupported URL scheme " + ascii_lower(parts.scheme) + ": (" +
                                      describe_url(url) + ")");
  if (!parts.has_authority || host_and_port(parts.netloc).empty())
    throw HttpError("InvalidURL", "No host supplied (" + describe_url(url) + ")");
  std::string prepared = safe_url(url);
  if (!query.empty()) prepared += (split_url(prepared).query.empty() ? "?" : "&") + form_encode(query);
  return prepared;
}

}  // namespace

namespace {

// The environment's no_proxy list and the loopback addresses: a proxy cannot reach this
// machine's own services (the local dictionary), and the option replaces the variable.
std::string no_proxy_hosts() {
  const char* listed = std::getenv("no_proxy");
  if (!listed || !*listed) listed = std::getenv("NO_PROXY");
  const std::string from_env = listed ? listed : "";
  if (from_env == "*") return from_env;
  return from_env + (from_env.empty() ? "" : ",") + "127.0.0.1,localhost,::1";
}

}  // namespace

HttpResponse SafeSession::Impl::perform(const std::string& method, const std::string& url,
                                        const std::string& body, const Fields& headers,
                                        std::chrono::milliseconds timeout) {
  curl_easy_reset(curl);  // keeps the connection cache: kept-alive connections are reused
  // The handle must not keep pointers into this frame (error buffer, header list, body).
  struct ResetAfter {
    CURL* curl;
    ~ResetAfter() { curl_easy_reset(curl); }
  } reset_after{curl};
  Transfer t;
  t.max_body = max_body;
  char errbuf[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto append = [&list](const std::string& line) {
    // On failure curl returns null and leaves the old list intact, still owned by the pointer. On
    // success the returned head may be the old one, so ownership is released before reset;
    // otherwise reset would free the list just extended.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
  };
  for (const auto& [name, value] : headers) {
    check_header(name, value);
    // curl's "Name;" form sends a header with an empty value, while "Name:" would remove the
    // header instead.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // curl would otherwise wait for "100 Continue" before sending a larger body.
  if (!has_header(headers, "Expect")) append("Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy_hosts().c_str());
  // Redirects are left to request, which repairs the target, checks its scheme and drops
  // credentials between hops.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // The limit covers a single transfer, so each redirect hop starts with the full timeout again.
  // curl takes 0 to mean no overall limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  // Refuses a response whose announced size is too large before the body arrives; on_body catches
  // bodies that announce no length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets the body contain NUL bytes. curl does not copy the data given to
    // POSTFIELDS, so body must stay alive and unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    // Checked first, because the abort from on_body would otherwise show up as a plain write error
    // with no hint of the limit.
    if (t.too_big || code == CURLE_FILESIZE_EXCEEDED)
      throw HttpError("ConnectionError", "Response body larger than " + std::to_string(max_body) +
                                             " bytes (" + describe_url(url) + ")");
    std::string message = failure_text(code, errbuf, url, headers);
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT:
        throw HttpError("Timeout", message);
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
        throw HttpError("InvalidURL", message);
      default:
        throw HttpError("ConnectionError", message);
    }
  }

  HttpResponse response;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  response.url = url;
  response.body = std::move(t.body);
  response.headers = std::move(t.headers);
  // Needs the headers moved in just above, since header() searches response.headers.
  response.charset = charset_of(response.header("Content-Type"));
  response.is_redirect = is_redirect_status(response.status) && has_header(response.headers, "Location");
  return response;
}

HttpResponse SafeSession::Impl::request(const SafeSession& self, std::string method, std::string url,
                                        std::string body, Fields headers,
                                        std::chrono::milliseconds timeout) {
  // Added only when neither the caller nor the defaults chose a type, so a POST with another body
  // format keeps its own.
  if (method == "POST" && !has_header(headers, "Content-Type"))
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");

  for (int redirects = 0;; ++redirects) {
    HttpResponse response = perform(method, url, body, headers, timeout);
    std::optional<std::string> target = self.get_redirect_target(response);
    if (!target) return response;
    // With a limit of N, up to N redirects are followed and N + 1 requests sent; one more redirect
    // throws.
    if (redirects >= MAX_REDIRECTS)
      throw HttpError("TooManyRedirects", "Exceeded " + std::to_string(MAX_REDIRECTS) + " redirects.");

    UrlParts target_parts = split_url(*target);
    if (!target_parts.scheme.empty() && !is_web_scheme(target_parts.scheme))
      throw HttpError("InvalidURL", "Redirect to a " + ascii_lower(target_parts.scheme) +
                                        ": URL refused (from " + describe_url(url) + ")");
    std::string next = resolve_url(url, *target);
    std::string next_scheme = split_url(next).scheme;
    // Checks the resolved URL as well. resolve_url gives an empty string when curl cannot rebuild
    // the URL, and its empty scheme is refused here.
    if (!is_web_scheme(next_scheme))
      throw HttpError("InvalidURL", "Redirect to a " + ascii_lower(next_scheme) + ": URL refused (from " +
                                        describe_url(url) + ")");

    // Compares the current hop with the next, so it must run before url is replaced. Once removed,
    // the header stays away for the rest of the chain, even if a later hop returns to the first
    // host.
    if (should_strip_auth(url, next)) remove_header(headers, "Authorization");
    if (response.status == 301 || response.status == 302 || response.status == 303) {
      // 301/302 after POST and every 303 continue as GET without the body.
      if (response.status == 303 || method == "POST") method = "GET";
      // 307 and 308 do not come here: they repeat the same method with the same body and
      // Content-Type.
      body.clear();
      remove_header(headers, "Content-Type");
    }
    url = std::move(next);
  }
}

SafeSession::SafeSession(Fields default_headers) : _impl(new Impl) {
  std::call_once(curl_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  _impl->curl = curl_easy_init();
  if (!_impl->curl) {
    // The destructor does not run when a constructor throws, so _impl has to be deleted by hand.
    delete _impl;
    throw std::bad_alloc();
  }
  for (auto& [name, value] : default_headers) set_default_header(name, value);
}

SafeSession::~SafeSession() {
  curl_easy_cleanup(_impl->curl);
  delete _impl;
}

void SafeSession::set_default_header(const std::string& name, const std::string& value) {
  std::lock_guard lock(_impl->mutex);
  put_header(_impl->default_headers, name, value);
}

void SafeSession::set_max_body(std::size_t bytes) {
  // Waits for a running call to finish, so the limit cannot change in the middle of a redirect
  // chain.
  std::lock_guard lock(_impl->mutex);
  _impl->max_body = bytes;
}

namespace {

// Headers of the single call override the defaults by name, ignoring case. If extra repeats a
// name, its last value wins.
Fields merge_headers(const Fields& defaults, const Fields& extra) {
  Fields merged = defaults;
  for (const auto& [name, value] : extra) put_header(merged, name, value);
  return merged;
}

}  // namespace

HttpResponse SafeSession::get(const std::string& url, const Fields& query, const Fields& headers,
                              std::chrono::milliseconds timeout) {
  // Taken before the arguments are built because merge_headers reads the default headers.
  // Concurrent calls on one session therefore run one after another.
  std::lock_guard lock(_impl->mutex);
  return _impl->request(*this, "GET", prepare_url(url, query), "",
                        merge_headers(_impl->default_headers, headers), timeout);
}

HttpResponse SafeSession::post(const std::string& url, const Fields& query, const Fields& form,
                               const Fields& headers, std::chrono::milliseconds timeout) {
  std::lock_guard lock(_impl->mutex);
  return _impl->request(*this, "POST", prepare_url(url, query), form_encode(form),
                        merge_headers(_impl->default_headers, headers), timeout);
}

HttpResponse SafeSession::post_once(const std::string& url, const std::string& body, const Fields& headers,
                                   std::chrono::milliseconds timeout) {
  std::lock_guard lock(_impl->mutex);
  // Goes straight to perform, so a redirect response is returned instead of followed and the body
  // is sent at most once by this code. The body is passed on as given, without form encoding.
  return _impl->perform("POST", prepare_url(url, {}), body, merge_headers(_impl->default_headers, headers), timeout);
}

// Takes no lock, which is what allows request to call it while the session is locked.
std::optional<std::string> SafeSession::get_redirect_target(const HttpResponse& response) const {
  if (!response.is_redirect) return std::nullopt;
  std::string location = response.header("Location");
  if (location.empty()) return std::nullopt;
  // The result may still be relative; request resolves it. A Location of only "#x" becomes an
  // empty string here, which resolve_url takes to mean the current URL.
  return safe_url(fix_header_text(location));
}
