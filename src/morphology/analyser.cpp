/*
 * Turns text into words by running MeCab over a dictionary folder and reading the comma-separated
 * features of each node. load() checks the dictionary files before MeCab opens them and hands out
 * an Analyser that owns the model; split() then makes its own lattice and tagger from that shared
 * model. The predicates of Word classify the result by its part of speech and first subclass.
 */
#include "morphology/analyser.h"

#include "morphology/dictionary_file.h"

#include <mecab.h>

namespace morphology {

namespace {

// The n-th comma-separated field.
std::string_view field(std::string_view feature, int n) {
  // Skips n commas. In "名詞,一般,*,*,*,*,猫,ネコ,ネコ" field 6 is 猫 and field 7 ネコ; a feature with too few
  // fields gives an empty view.
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = feature.find(',', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  const std::size_t end = feature.find(',', pos);
  return feature.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

}  // namespace

bool Word::content() const {
  if (pos == "助詞" || pos == "助動詞" || pos == "記号") return false;
  if (pos_detail == "非自立" || pos_detail == "接尾") return false;
  return true;
}

// Among particles only the listed conjunctive ones count, so て with another subclass is not an
// ending.
bool Word::verb_ending() const {
  if (pos == "助詞")
    return pos_detail == "接続助詞" && (surface == "て" || surface == "で" || surface == "ば" || surface == "ながら" ||
                                       surface == "たり" || surface == "だり" || surface == "ちゃ" || surface == "じゃ" ||
                                       surface == "つつ");
  return (pos == "動詞" || pos == "形容詞") && (pos_detail == "非自立" || pos_detail == "接尾");
}

Analyser::Analyser(MeCab::Model* model) : _model(model) {}
// Defined here, where mecab.h makes Model a complete type that unique_ptr can delete.
Analyser::~Analyser() = default;

std::unique_ptr<Analyser> Analyser::load(const std::string& dic_dir, std::string* error) {
  // MeCab checks a dictionary's size and magic number only; a damaged one crashes it later.
  if (std::string bad = check_dictionary(dic_dir); !bad.empty()) {
    if (error != nullptr) *error = std::move(bad);
    return nullptr;
  }
  // "-r /dev/null": no resource file beyond the dictionary's own dicrc.
  const std::string args = "-r /dev/null -d " + dic_dir;
  MeCab::Model* model = MeCab::createModel(args.c_str());
  if (model == nullptr) {
    if (error != nullptr) *error = MeCab::getLastError();
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<Analyser>(new Analyser(model));
}

std::vector<Word> Analyser::split(std::string_view text) const {
  std::vector<Word> words;
  const std::unique_ptr<MeCab::Lattice> lattice(_model->createLattice());
  const std::unique_ptr<MeCab::Tagger> tagger(_model->createTagger());
  if (!lattice || !tagger) return words;
  lattice->set_sentence(text.data(), text.size());
  if (!tagger->parse(lattice.get())) return words;
  for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
    Word w;
    // A node's surface points into the sentence without a NUL after it, so its length is needed.
    w.surface.assign(node->surface, node->length);
    const std::string_view feature = node->feature != nullptr ? node->feature : "";
    w.pos = field(feature, 0);
    w.pos_detail = field(feature, 1);
    const std::string_view base = field(feature, 6);
    // Unknown words may have "*" or no field here; the surface then stands in.
    w.base = base.empty() || base == "*" ? w.surface : std::string(base);
    const std::string_view reading = field(feature, 7);
    if (reading != "*") w.reading = reading;
    words.push_back(std::move(w));
  }
  return words;
}

}  // namespace morphology
