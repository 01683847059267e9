/*
 * Puts a kind name before an exception's message by trying the known types in turn, with "Error"
 * for the rest.
 */
#include "common/errors.h"

#include <nlohmann/json.hpp>

std::string describe_failure(const std::exception& e) {
  if (const auto* own = dynamic_cast<const VelmoriError*>(&e)) return own->kind() + ": " + own->what();
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return std::string("JSONError: ") + e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError: out of memory";
  return std::string("Error: ") + e.what();
}
