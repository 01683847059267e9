#pragma once

#include <stdexcept>
#include <string>

// A failure the user can see: a short kind name and a message.
class VelmoriError : public std::runtime_error {
 public:
  VelmoriError(std::string kind, const std::string& message)
      : std::runtime_error(message), _kind(std::move(kind)) {}
  const std::string& kind() const { return _kind; }

 private:
  std::string _kind;
};

// "Kind: message", as shown in the status line and the example error.
std::string describe_failure(const std::exception& e);
