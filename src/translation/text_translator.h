#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// What the display rows builder needs of a translator.
class TextTranslator {
 public:
  virtual ~TextTranslator() = default;
  // Every given text maps to its Ukrainian, or to itself when none is known.
  virtual std::unordered_map<std::string, std::string> translate_many(
      const std::vector<std::string>& texts) = 0;
};
