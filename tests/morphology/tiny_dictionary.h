#pragma once

#include "morphology/dictionary_file.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Compiled MeCab dictionaries of a few words, written as MeCab lays them out.
namespace tiny_dictionary {

struct Word {
  std::string feature;  // IPAdic's nine fields
  std::int16_t cost = 0;
  std::uint16_t left_id = 0, right_id = 0;
  std::uint32_t feature_offset = UINT32_MAX;  // UINT32_MAX: where the feature is written
};

// A sys.dic or unk.dic whose trie finds no word (258 empty units): MeCab reads every word of
// a text as unknown, and the tokens are still there for the word costs.
inline std::string dic(const std::vector<Word>& words, std::uint32_t matrix_side = 2, std::uint32_t type = 0) {
  std::string features;
  std::string tokens;
  for (const Word& w : words) {
    morphology::Token t{};
    t.lc_attr = w.left_id;
    t.rc_attr = w.right_id;
    t.wcost = w.cost;
    t.feature = w.feature_offset != UINT32_MAX ? w.feature_offset : static_cast<std::uint32_t>(features.size());
    features += w.feature;
    features += '\0';
    tokens.append(reinterpret_cast<const char*>(&t), sizeof t);
  }
  if (features.empty()) features.push_back('\0');
  const std::string trie(258 * 8, '\0');
  const std::uint32_t size = 72 + static_cast<std::uint32_t>(trie.size() + tokens.size() + features.size());
  const std::uint32_t header[10] = {size ^ 0xef718f77u,
                                    102,
                                    type,
                                    static_cast<std::uint32_t>(words.size()),
                                    matrix_side,
                                    matrix_side,
                                    static_cast<std::uint32_t>(trie.size()),
                                    static_cast<std::uint32_t>(tokens.size()),
                                    static_cast<std::uint32_t>(features.size()),
                                    0};
  std::string out(reinterpret_cast<const char*>(header), sizeof header);
  std::string charset(32, '\0');
  std::memcpy(charset.data(), "UTF-8", 5);
  return out + charset + trie + tokens + features;
}

inline std::string matrix(std::uint16_t side) {
  std::string out(4 + 2u * side * side, '\0');
  std::memcpy(out.data(), &side, 2);
  std::memcpy(out.data() + 2, &side, 2);
  return out;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder MeCab can load: the real IPAdic's tables of characters and unknown words, and a
// sys.dic of these words (whose ids must then lie below 1316, IPAdic's matrix side).
inline bool with_ipadic(const std::filesystem::path& dir, const std::vector<Word>& words) {
  const std::filesystem::path ipadic = "/var/lib/mecab/dic/ipadic-utf8";
  if (!std::filesystem::exists(ipadic / "sys.dic")) return false;
  std::filesystem::create_directories(dir);
  for (const char* name : {"char.bin", "unk.dic", "matrix.bin", "dicrc"})
    std::filesystem::copy_file(ipadic / name, dir / name, std::filesystem::copy_options::overwrite_existing);
  write(dir / "sys.dic", dic(words, 1316));
  return true;
}

}  // namespace tiny_dictionary
