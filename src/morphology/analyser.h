#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MeCab {
class Model;
}

// Japanese text into words with MeCab and a compiled IPAdic dictionary.
namespace morphology {

struct Word {
  std::string surface;     // as written in the text
  std::string base;        // the dictionary form (食べ → 食べる); the surface when unknown
  std::string reading;     // katakana; empty when unknown
  std::string pos;         // IPAdic's part of speech (名詞, 動詞, 助詞, 助動詞, ...)
  std::string pos_detail;  // its first subclass (自立, 非自立, 接尾, ...)
  // A word that carries meaning of its own: not a particle, an auxiliary, a suffix or a
  // dependent verb.
  bool content() const;
  // An ending that belongs to the verb or adjective before it: a particle that joins verb
  // forms (て, ば, ながら), a dependent verb or a suffix of one (いる, しまう, れる). Auxiliaries
  // (ます, た, ない, です) belong to any word before them.
  bool verb_ending() const;
  bool auxiliary() const { return pos == "助動詞"; }
  bool particle() const { return pos == "助詞"; }
  // A verb or an adjective, whose endings are inflections.
  bool inflects() const { return pos == "動詞" || pos == "形容詞"; }
};

class Analyser {
 public:
  // The model over the dictionary folder, named explicitly so that no system default is
  // read; nothing, with the reason in `error`, when it cannot be loaded.
  static std::unique_ptr<Analyser> load(const std::string& dic_dir, std::string* error = nullptr);
  ~Analyser();

  // The words of the text in order. Any number of threads may call this at once: each call
  // has its own lattice.
  std::vector<Word> split(std::string_view text) const;

 private:
  explicit Analyser(MeCab::Model* model);
  std::unique_ptr<MeCab::Model> _model;
};

}  // namespace morphology
