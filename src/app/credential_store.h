#pragma once

#include "app/key_store.h"

#include <memory>
#include <string>

class QObject;

// The platform's credential store (Secret Service, Keychain, Credential Manager).
// Each call starts one job and returns; the callback runs when the back end answers,
// however long that takes (a user may be typing the keyring's password). Nothing is
// remembered between calls: a failure concerns that call only.
class CredentialStore : public KeyStore {
 public:
  static constexpr const char* SERVICE = "velmori_uk";

  explicit CredentialStore(std::string service = SERVICE);
  ~CredentialStore() override;

  void read(const std::string& account, Callback done) override;
  void write(const std::string& account, const std::string& text, Callback done) override;
  void remove(const std::string& account, Callback done) override;

  const std::string& service() const { return _service; }

 private:
  std::string _service;
  // Answers arriving after the store is gone find no receiver.
  std::unique_ptr<QObject> _context;
};
