#pragma once

#include "translation/translator.h"

#include "support/fake_server.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A Translator whose three engines are scripted by the test: each call is recorded
// and answered by `answer`, which may throw.
class ScriptedTranslator : public Translator {
 public:
  using Answer = std::function<std::vector<std::string>(const std::string& engine,
                                                        const std::vector<std::string>& batch)>;
  struct Call {
    std::string engine;
    std::vector<std::string> batch;
  };

  ScriptedTranslator(std::string deepl, std::string google, std::string engine_code,
                     const std::string& cache, Answer answer_fn)
      : Translator(std::move(deepl), std::move(google), std::move(engine_code), config_for(cache)),
        answer(std::move(answer_fn)) {}

  Answer answer;
  std::vector<Call> calls;

 private:
  static TranslatorConfig config_for(const std::string& cache) {
    TranslatorConfig config;
    config.cache_path = cache;
    // Scripted engines never reach these.
    config.free_origin = config.google_origin = config.deepl_free_origin = config.deepl_origin =
        "http://127.0.0.1:9";
    return config;
  }
  std::vector<std::string> run(const std::string& code, const std::vector<std::string>& batch) {
    calls.push_back({code, batch});
    return answer(code, batch);
  }
  std::vector<std::string> _google_free(const std::vector<std::string>& b) override {
    return run("free", b);
  }
  std::vector<std::string> _google_api(const std::vector<std::string>& b) override {
    return run("google", b);
  }
  std::vector<std::string> _deepl(const std::vector<std::string>& b) override {
    return run("deepl", b);
  }
};

// "uk:" before each text: an engine that always succeeds.
inline std::vector<std::string> tag_all(const std::vector<std::string>& batch) {
  std::vector<std::string> out;
  for (const auto& t : batch) out.push_back("uk:" + t);
  return out;
}

// Name/value pairs of a form body or query string, in the order they were sent.
inline std::vector<std::pair<std::string, std::string>> parse_pairs(const std::string& encoded) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= encoded.size() && !encoded.empty()) {
    std::size_t amp = encoded.find('&', start);
    std::string part = encoded.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t eq = part.find('=');
    out.emplace_back(httplib::detail::decode_url(part.substr(0, eq), true),
                     eq == std::string::npos ? "" : httplib::detail::decode_url(part.substr(eq + 1), true));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// The query string of a raw request target, as sent.
inline std::string raw_query(const std::string& target) {
  std::size_t q = target.find('?');
  return q == std::string::npos ? "" : target.substr(q + 1);
}

inline std::string repeat_cp(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// One fake host for all three engines' paths, answering with the current handler; what every
// request carried is kept.
class EngineHost {
 public:
  struct Seen {
    std::string target, authorization, body;
  };

  EngineHost() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      FakeHandler h;
      {
        std::lock_guard lock(_mutex);
        _seen.push_back({req.target, req.get_header_value("Authorization"), req.body});
        h = _handler;
      }
      h(req, res);
    };
    for (const char* path : {"/translate_a/single", "/language/translate/v2", "/v2/translate"}) {
      fake.server.Get(path, handle);
      fake.server.Post(path, handle);
    }
    fake.start();
  }

  void answer(FakeHandler h) {
    std::lock_guard lock(_mutex);
    _handler = std::move(h);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(_mutex);
    return _seen;
  }

  FakeServer fake;

 private:
  std::mutex _mutex;
  FakeHandler _handler;
  std::vector<Seen> _seen;
};
