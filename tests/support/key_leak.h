#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

// `text` with every %XX escape (either letter case) turned back into its byte.
inline std::string percent_decoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The first run of 8 consecutive characters of `key` that `text` holds, as it is or
// percent-decoded; empty when it holds none. Every 8-character window of the key is tried,
// so a key cut anywhere is found as well as a whole one.
inline std::string key_part_in(std::string_view text, std::string_view key) {
  constexpr std::size_t WINDOW = 8;
  const std::string decoded = percent_decoded(text);
  for (std::size_t at = 0; at + WINDOW <= key.size(); ++at) {
    const std::string_view part = key.substr(at, WINDOW);
    if (text.find(part) != std::string_view::npos || decoded.find(part) != std::string::npos)
      return std::string(part);
  }
  return {};
}
