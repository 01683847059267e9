#include "morphology/dictionary_file.h"

#include "morphology/analyser.h"
#include "tiny_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tiny_dictionary::Word;

fs::path temp_dir(const char* name) { return fs::temp_directory_path() / (name + std::to_string(::getpid())); }

const char* const IPADIC = "/var/lib/mecab/dic/ipadic-utf8";

TEST(DictionaryFileTest, RealIpadicIsSound) {
  if (!fs::exists(fs::path(IPADIC) / "sys.dic")) GTEST_SKIP() << "no IPAdic";
  EXPECT_EQ(morphology::check_dictionary(IPADIC), "");
}

// MeCab loaded any dictionary of the right size and magic number, and its first split read
// the matrix or a feature at offsets taken from the damaged tokens.
TEST(DictionaryFileTest, AnalyserRefusesTokensOutOfRange) {
  const fs::path dir = temp_dir("dictionary_file_test_");
  const Word dog{"名詞,一般,*,*,*,*,犬,イヌ,イヌ", 4000, 5, 5};
  struct Case {
    const char* name;
    Word word;
    bool loads;
  };
  const Case cases[] = {
      {"sound", dog, true},
      {"left id outside the matrix", {dog.feature, 4000, 60000, 5}, false},
      {"right id outside the matrix", {dog.feature, 4000, 5, 1316}, false},
      {"feature outside the file", {dog.feature, 4000, 5, 5, 0x7fffffff}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!tiny_dictionary::with_ipadic(dir, {c.word})) GTEST_SKIP() << "no IPAdic";
    std::string error;
    const auto analyser = morphology::Analyser::load(dir.string(), &error);
    EXPECT_EQ(analyser != nullptr, c.loads) << error;
    if (analyser) {
      const auto words = analyser->split("犬が好き");
      EXPECT_FALSE(words.empty());
    } else {
      EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
  }
  fs::remove_all(dir);
}

TEST(DictionaryFileTest, TrieOutsideItselfOrItsTokensIsRefused) {
  const fs::path dir = temp_dir("dictionary_trie_test_");
  fs::create_directories(dir);
  tiny_dictionary::write(dir / "matrix.bin", tiny_dictionary::matrix(2));
  tiny_dictionary::write(dir / "unk.dic", tiny_dictionary::dic({{"名詞,一般,*,*,*,*,*"}}, 2, 2));
  const std::string sound = tiny_dictionary::dic({{"名詞,一般,*,*,*,*,犬,イヌ,イヌ"}});
  ASSERT_EQ(morphology::check_dictionary(dir.string()), "cannot read " + (dir / "sys.dic").string());
  tiny_dictionary::write(dir / "sys.dic", sound);
  EXPECT_EQ(morphology::check_dictionary(dir.string()), "");
  const auto with_unit = [&](std::size_t unit, std::int32_t base, std::uint32_t check = 0) {
    std::string bytes = sound;
    std::memcpy(bytes.data() + 72 + unit * 8, &base, 4);
    std::memcpy(bytes.data() + 72 + unit * 8 + 4, &check, 4);
    tiny_dictionary::write(dir / "sys.dic", bytes);
    return morphology::check_dictionary(dir.string());
  };
  EXPECT_EQ(with_unit(3, -1 - (0 << 8 | 1), 3), "");                                 // the one token
  EXPECT_NE(with_unit(3, -1 - (1 << 8 | 1), 3).find("damaged"), std::string::npos);  // past it
  EXPECT_NE(with_unit(3, -1 - (0 << 8 | 2), 3).find("damaged"), std::string::npos);  // two from one
  // Reached from the root by byte 2 (check 0, place 0 + 2 + 1): MeCab would take the value
  // for a node and read before the trie.
  EXPECT_NE(with_unit(3, -1 - (0 << 8 | 1), 0).find("damaged"), std::string::npos);
  EXPECT_NE(with_unit(0, 2).find("damaged"), std::string::npos);                  // children past the end
  fs::remove_all(dir);
}

}  // namespace
