#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace QKeychain {
class Job;
}

// The platform's credential store (Secret Service, Keychain, Credential Manager), used
// synchronously. Each call waits at most `time_out`: a store that prompts where nobody can
// answer must not freeze the window. After one back-end failure the store counts as
// unavailable for the rest of the run and every later call returns at once.
class CredentialStore {
 public:
  static constexpr const char* SERVICE = "velmori_uk";
  static constexpr std::chrono::milliseconds TIME_OUT{2000};

  explicit CredentialStore(std::string service = SERVICE,
                           std::chrono::milliseconds time_out = TIME_OUT);

  // The entry's text, or nothing when there is no such entry or the store cannot be read.
  std::optional<std::string> read(const std::string& account);
  // Creates or replaces the entry; false when it could not be written.
  bool write(const std::string& account, const std::string& text);
  // Deletes the entry; a missing entry counts as deleted.
  bool remove(const std::string& account);

  bool available() const { return _available; }
  const std::string& service() const { return _service; }

 private:
  struct Outcome;
  Outcome _run(QKeychain::Job* job);
  void _note_failure(const Outcome& outcome);

  std::string _service;
  std::chrono::milliseconds _time_out;
  bool _available = true;
};
