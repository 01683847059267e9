#pragma once

#include <functional>
#include <string>

// Where the remembered API keys live. Every operation answers later, through its
// callback on the event-loop thread, or never (a locked keyring waiting for its
// password): callers go on at once and continue from the answer.
class KeyStore {
 public:
  enum class Outcome { done, not_found, failed };
  struct Answer {
    Outcome outcome = Outcome::failed;
    std::string text;  // the entry's text, for a read that found it
  };
  using Callback = std::function<void(const Answer&)>;

  virtual ~KeyStore() = default;

  virtual void read(const std::string& account, Callback done) = 0;
  // Creates or replaces the entry.
  virtual void write(const std::string& account, const std::string& text, Callback done) = 0;
  // A missing entry counts as deleted (`done`).
  virtual void remove(const std::string& account, Callback done) = 0;
};
