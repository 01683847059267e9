#include "translation/hide_secret.h"

#include "common/text.h"

namespace {

constexpr std::string_view HIDDEN = "***";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Moves `pos` past `wanted` when the text holds it there, as it is or as a %XX escape.
bool take(std::string_view text, std::size_t& pos, char wanted) {
  if (pos >= text.size()) return false;
  if (text[pos] == wanted) {
    ++pos;
    return true;
  }
  if (text[pos] == '%' && pos + 2 < text.size()) {
    const int high = hex_value(text[pos + 1]);
    const int low = hex_value(text[pos + 2]);
    if (high >= 0 && low >= 0 && static_cast<char>(high * 16 + low) == wanted) {
      pos += 3;
      return true;
    }
  }
  return false;
}

struct Match {
  std::size_t length = 0;  // characters of the secret
  std::size_t end = 0;     // where it ends in the text
};

// The longest run of consecutive characters of `secret` that starts at `at` in the text.
Match longest_match(std::string_view text, std::size_t at, std::string_view secret) {
  Match best;
  for (std::size_t start = 0; start + best.length < secret.size(); ++start) {
    std::size_t pos = at;
    std::size_t k = start;
    while (k < secret.size() && take(text, pos, secret[k])) ++k;
    if (k - start > best.length) best = {k - start, pos};
  }
  return best;
}

}  // namespace

std::string hide_secret(std::string_view text, std::string_view secret, std::size_t max_code_points) {
  const bool hide = text::cp_length(secret) >= MIN_SECRET_LENGTH;
  std::string out;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size() && count < max_code_points) {
    if (hide) {
      if (const Match m = longest_match(text, pos, secret); m.length >= MIN_SECRET_LENGTH) {
        const std::size_t stars = std::min(HIDDEN.size(), max_code_points - count);
        out.append(HIDDEN.substr(0, stars));
        count += stars;
        pos = m.end;
        continue;
      }
    }
    const std::size_t start = pos;
    text::next_code_point(text, pos);
    out.append(text, start, pos - start);
    ++count;
  }
  return out;
}
