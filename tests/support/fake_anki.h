#pragma once

#include "support/fake_server.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A fake AnkiConnect (version 6) on 127.0.0.1: deckNames, modelNames, modelFieldNames,
// canAddNotes and addNote over a small collection, every request recorded. It can answer
// every action with an error, and hold its answers until released (a slow Anki) without
// any timed wait.
class FakeAnki {
 public:
  FakeAnki();
  ~FakeAnki();

  std::string address() const { return _server.origin(); }

  void set_decks(std::vector<std::string> decks);
  void set_models(std::map<std::string, std::vector<std::string>> models);
  // Every action answers {"result": null, "error": text}; empty: answers again.
  void fail_with(std::string text);
  // Answers wait until release(); hold() before the request, release() in any order.
  void hold();
  void release();

  // The notes added, as sent; and the action of every request, in order.
  std::vector<nlohmann::json> notes() const;
  std::vector<std::string> actions() const;
  // The requests' bodies, for the version and shape of each.
  std::vector<nlohmann::json> requests() const;

 private:
  nlohmann::json _answer(const nlohmann::json& request);
  bool _duplicate(const nlohmann::json& note) const;

  mutable std::mutex _lock;
  std::condition_variable _released;
  bool _held = false;
  std::vector<std::string> _decks = {"Default", "日本語"};
  std::map<std::string, std::vector<std::string>> _models = {{"Basic", {"Front", "Back"}},
                                                             {"Vocab", {"Word", "Meaning", "Notes"}}};
  std::string _error;
  std::vector<nlohmann::json> _notes;
  std::vector<nlohmann::json> _requests;
  FakeServer _server;
};

// An address on 127.0.0.1 where nothing listens: a connection there is refused.
std::string refused_address();
