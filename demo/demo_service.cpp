// Offline stand-in for the dictionary service and the keyless translation endpoint,
// so the whole flow can be tried without internet. Serves files from a data folder:
//   <data>/<keyword>/api-<page>.json     word-search API pages
//   <data>/<keyword>/search-<page>.html  search result pages
//   <data>/translations.tsv              English<TAB>Ukrainian, one pair a line
// Any text missing from the table gets status 429, as a rate-limited endpoint would.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// A signal handler is a plain function pointer and can capture nothing, so the handlers reach the
// server through this pointer. It is set in main before they are installed.
httplib::Server* g_server = nullptr;

// Leaves `out` untouched when the file cannot be opened. An empty file still counts as read and
// gives an empty string.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  out = buf.str();
  return true;
}

// Keywords name folders: refuse anything that could leave the data folder.
bool safe_keyword(const std::string& k) {
  // An empty name or "." would read from the data folder itself, and ".." from its parent.
  if (k.empty() || k == "." || k == "..") return false;
  // Without separators the keyword stays one path component; a leading slash would even make the
  // path join drop the data folder.
  for (char c : k)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// Falls back to page 1 when the parameter is absent, not a number, too large for int or below 1:
// "abc" and "0" both give 1, "3" gives 3.
int page_of(const httplib::Request& req) {
  if (!req.has_param("page")) return 1;
  try {
    int page = std::stoi(req.get_param_value("page"));
    return page < 1 ? 1 : page;
  } catch (...) {
    return 1;
  }
}

// A file that cannot be opened gives an empty table. The split is at the first tab, so later tabs
// stay in the translation, and a repeated English text keeps its last line.
std::unordered_map<std::string, std::string> load_table(const fs::path& path) {
  std::unordered_map<std::string, std::string> table;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode keeps the CR of a CRLF file, which would otherwise end up in the translation.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8765;
  fs::path data = fs::path(DEMO_DATA_DIR);
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--port") port = std::atoi(argv[i + 1]);
    else if (opt == "--data") data = argv[i + 1];
    else {
      std::cerr << "usage: velmori_demo_service [--port N] [--data DIR]\n";
      return 2;
    }
  }

  auto table = load_table(data / "translations.tsv");
  httplib::Server server;
  g_server = &server;

  // The handlers hold references to main's locals, which live on because main blocks in the listen
  // call. They only read the table, so no lock is needed.
  server.Get("/api/v1/search/words", [&](const httplib::Request& req, httplib::Response& res) {
    std::string keyword = req.get_param_value("keyword");
    std::string body;
    if (safe_keyword(keyword) &&
        read_file(data / keyword / ("api-" + std::to_string(page_of(req)) + ".json"), body)) {
      res.set_content(body, "application/json; charset=utf-8");
    } else {
      // A refused keyword or a page with no file is answered as an empty result, not as an error,
      // so paging past the last file simply finds nothing.
      res.set_content(R"({"meta": {"status": 200}, "data": []})", "application/json; charset=utf-8");
    }
  });

  server.Get(R"(/search/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    std::string keyword = httplib::detail::decode_url(req.matches[1], false);
    std::string body;
    if (safe_keyword(keyword) &&
        read_file(data / keyword / ("search-" + std::to_string(page_of(req)) + ".html"), body)) {
      res.set_content(body, "text/html; charset=utf-8");
    } else {
      res.set_content("<html><body><div id=\"main_results\"></div></body></html>",
                      "text/html; charset=utf-8");
    }
  });

  server.Get("/translate_a/single", [&](const httplib::Request& req, httplib::Response& res) {
    std::string q = req.get_param_value("q");
    nlohmann::json segments = nlohmann::json::array();
    std::istringstream lines(q);
    std::string line;
    bool first = true;
    // Each line is looked up by itself, and one missing line fails the whole request.
    while (std::getline(lines, line)) {
      auto it = table.find(line);
      if (it == table.end()) {
        std::cerr << "demo: no translation for: " << line << "\n";
        res.status = 429;
        res.set_content("Too Many Requests", "text/plain");
        return;
      }
      // Every segment after the first carries the line break before it, so joining the segments
      // restores the layout: "a\nb" gives "A" and "\nB".
      segments.push_back({(first ? "" : "\n") + it->second, line, nullptr, nullptr});
      first = false;
    }
    nlohmann::json body = nlohmann::json::array({segments, nullptr, "en"});
    res.set_content(body.dump(), "application/json; charset=utf-8");
  });

  std::signal(SIGINT, [](int) { if (g_server) g_server->stop(); });
  std::signal(SIGTERM, [](int) { if (g_server) g_server->stop(); });

  // Binding apart from listening lets a taken port be reported, and the ready message appear only
  // once the port is held.
  if (!server.bind_to_port(host, port)) {
    std::cerr << "demo: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  std::cerr << "demo service on http://" << host << ":" << port << " (data: " << data.string()
            << ", " << table.size() << " translations)\n";
  // Blocks until a signal handler stops the server.
  server.listen_after_bind();
  return 0;
}
