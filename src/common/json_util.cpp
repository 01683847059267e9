/*
 * Writes JSON values as single lines, tests them for truth and parses text under a nesting limit.
 * dump_line walks a value recursively and sends keys and strings through dump_string, appending to
 * one shared buffer. Both parse functions run depth_within first, and report failure as a
 * discarded value instead of an exception.
 */
#include "common/json_util.h"

#include "common/text.h"

#include <array>

namespace jsonutil {

bool truthy(const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    // A failed parse therefore tests as false, just like null.
    case nlohmann::json::value_t::discarded:
      return false;
    case nlohmann::json::value_t::boolean:
      return v.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case nlohmann::json::value_t::number_float:
      return v.get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      return !v.empty();
  }
  return false;
}

// Appends to `out`, copying unescaped stretches whole: for a"b it copies a, writes the escaped
// quote, then copies b after the loop.
void dump_string(const std::string& s, std::string& out) {
  // Invalid UTF-8 goes through the library, which replaces it; valid text, by far the most,
  // needs only its quotes, backslashes and control characters escaped, as the library does.
  if (!text::is_valid_utf8(s)) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  static const char HEX[] = "0123456789abcdef";
  // Built once, on the first call. Bytes from 0x80 up stay false, so multi-byte characters pass
  // through unescaped.
  static const auto ESCAPED = [] {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c) escaped[c] = true;
    escaped['"'] = escaped['\\'] = true;
    return escaped;
  }();
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!ESCAPED[c]) continue;
    out.append(s, run, i - run);
    run = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default:
        out += "u00";
        out += HEX[c >> 4];
        out += HEX[c & 0x0F];
    }
  }
  out.append(s, run, std::string::npos);
  out += '"';
}

// {"a":[1,2]} comes out as {"a": [1, 2]}. It recurses once for each level, so the stack it needs
// grows with the nesting.
void dump_line(const nlohmann::ordered_json& v, std::string& out) {
  using vt = nlohmann::json::value_t;
  switch (v.type()) {
    case vt::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        dump_string(it.key(), out);
        out += ": ";
        dump_line(it.value(), out);
      }
      out += '}';
      return;
    }
    case vt::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        dump_line(item, out);
      }
      out += ']';
      return;
    }
    case vt::string:
      dump_string(v.get_ref<const std::string&>(), out);
      return;
    default:
      out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
  }
}

std::string dump_line(const nlohmann::ordered_json& v) {
  std::string out;
  dump_line(v, out);
  return out;
}

// With a limit of 1, "[[1]]" is refused at its second bracket, where the depth reaches 2. Brackets
// of both kinds share one count and are not matched against each other.
bool depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth round to a huge number; the
        // parser rejects such text later.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

nlohmann::ordered_json parse_or_discarded(const std::string& text) {
  if (!depth_within(text)) return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  // The last argument turns exceptions off, so callers must check is_discarded() on the result.
  return nlohmann::ordered_json::parse(text, nullptr, false);
}

nlohmann::json parse_plain_or_discarded(const std::string& text) {
  if (!depth_within(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace jsonutil
