#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "common/text.h"
#include "local_dictionary/big_memory.h"
#include "local_dictionary/deinflection.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/entry_store.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary/pages.h"
#include "local_dictionary/query.h"
#include "local_dictionary/search_index.h"
#include "local_dictionary/kana.h"
#include "morphology/analyser.h"
#include "morphology/word_costs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

struct LocalDictionary::Data {
  std::unique_ptr<big_memory::FileBytes> file;  // the index file's bytes, when read from one
  std::vector<std::uint64_t> image;                // or its bytes, copied 8-aligned
  local_dict::EntryStore store;
  local_dict::SearchIndex index;
  // Shared by the dictionary built in memory and the one then read from its file.
  std::shared_ptr<const morphology::Analyser> analyser;
  std::string missing;

  struct Found {
    std::vector<std::uint32_t> entries;
    std::vector<std::string> split;  // the words of a text that was split, in order
    std::string inflection;          // how the first entry is reached from an inflected keyword
    std::vector<Page::NameSlot> names;  // proper nouns no entry names, by their place in `entries`
    // The inflected words of a split text: each one's entry, the word as written and its form.
    std::vector<std::pair<std::uint32_t, std::pair<std::string, std::string>>> found_as;
    bool whole_name = false;
    std::string note;
    local_dict::Query query;
  };

  // A keyword with tags, wildcards or quotes: never split, never deinflected when quoted.
  bool find_special(std::string_view keyword, Found& found) const {
    if (keyword.size() > MAX_SPLIT_BYTES) return false;
    found.query = local_dict::parse_query(keyword);
    const local_dict::Query& q = found.query;
    if (q.plain()) return false;
    bool cut = false;
    if (!q.names_only) found.entries = index.search(store, q, cut);
    std::vector<std::string> notes;
    if (const std::string unanswered = local_dict::unanswered_text(q); !unanswered.empty()) notes.push_back(unanswered);
    if (cut)
      notes.push_back("一致する語が多すぎるため、よく使われる" + std::to_string(local_dict::SearchIndex::MAX_LISTED) +
                      "語だけを表示します");
    found.note = text::join(notes, "。");
    return true;
  }

  // The keyword's entries. A Japanese keyword that is no headword and is not one inflected
  // word is split into words: the best entry of each word in the order of the text, each
  // once, then the keyword's own results.
  Found find(std::string_view keyword, const NameTest& is_name) const {
    Found found;
    if (find_special(keyword, found)) return found;
    found.entries = index.search(store, keyword);
    if (!found.entries.empty()) found.inflection = index.inflection(store, keyword, found.entries.front());
    if (!analyser || keyword.size() > MAX_SPLIT_BYTES) return found;
    const std::string text = text::trim(kana::normalize(keyword));
    if (text.empty() || kana::latin(text) || index.is_headword(text)) return found;
    // One inflected word: the rules' results stand.
    if (!index.word(store, text).empty()) return found;
    if (is_name && is_name(text)) {
      found.whole_name = true;
      return found;
    }
    const auto tokens = analyser->split(text);
    // Each word with its endings: auxiliaries join the word before them (食べ|まし|た is
    // 食べました), and a verb's joining particles, dependent verbs and suffixes join it
    // (食べ|て|いる). Runs of tokens that together are a headword stay one word, unless the run
    // starts or ends with a particle or an auxiliary (今日 | は, not 今日は).
    struct Piece {
      std::string surface;
      std::string lookup;  // the head's headword, or its dictionary form
      const morphology::Word* head;
      bool content;
      bool verbal;  // a verb or adjective form, or a word with auxiliaries
      bool proper = false;  // 名詞,固有名詞
      std::string reading;
      bool name = false;  // nouns that together are one name (新宿|駅)
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < tokens.size();) {
      const morphology::Word& w = tokens[i];
      if (!pieces.empty()) {
        Piece& last = pieces.back();
        const bool after_word = !last.head->particle() && last.head->pos != "記号";
        if ((w.auxiliary() && after_word) || (w.verb_ending() && last.verbal)) {
          last.surface += w.surface;
          last.verbal = true;
          ++i;
          continue;
        }
      }
      // A proper noun and the nouns after it that together are a name (新宿|駅): that name.
      if (is_name && w.pos == "名詞" && w.pos_detail == "固有名詞") {
        std::string name_run = w.surface, reading = w.reading, name, name_reading;
        std::size_t name_end = 0;
        for (std::size_t j = i + 1; j < tokens.size() && j < i + MAX_JOINED && tokens[j].pos == "名詞"; ++j) {
          name_run += tokens[j].surface;
          reading += tokens[j].reading;
          if (!index.is_headword(name_run) && is_name(name_run)) name_end = j + 1, name = name_run, name_reading = reading;
        }
        if (name_end > 0) {
          pieces.push_back({name, name, &tokens[name_end - 1], true, false, true, name_reading, true});
          i = name_end;
          continue;
        }
      }
      std::size_t joined = 0;
      std::string run = w.surface;
      std::string best;
      // A prefix joins what follows it, a word the suffixes after it (お疲れ様); two words of
      // their own stay two even where EDICT has the phrase (いい | 天気).
      const bool prefix = w.pos == "接頭詞";
      const bool may_join = !w.particle() && !w.auxiliary();
      for (std::size_t j = i + 1; may_join && j < tokens.size() && j < i + MAX_JOINED; ++j) {
        if (!prefix && tokens[j].pos_detail != "接尾" && tokens[j].pos_detail != "非自立") break;
        run += tokens[j].surface;
        if (!tokens[j].particle() && !tokens[j].auxiliary() && index.is_headword(run)) {
          joined = j - i + 1;
          best = run;
        }
      }
      if (joined > 1) {
        bool content = false;
        for (std::size_t j = i; j < i + joined; ++j) content = content || tokens[j].content();
        pieces.push_back({best, best, &tokens[i + joined - 1], content, tokens[i + joined - 1].inflects()});
        i += joined;
        continue;
      }
      pieces.push_back({w.surface, index.is_headword(w.base) ? w.base : w.surface, &w, w.content(), w.inflects(),
                        w.pos == "名詞" && w.pos_detail == "固有名詞", w.reading});
      ++i;
    }
    // One verb or adjective with endings no rule explains (書いとらへん): its dictionary form
    // as MeCab reads it, never an empty page.
    if (found.entries.empty() && pieces.size() == 1 && pieces.front().head->inflects()) {
      recognised(pieces.front(), found);
      return found;
    }
    // Verbs and adjectives with endings that no rule explains as one word are no words of a
    // text (食べ|まさ|ない): no grammar allows them.
    // Punctuation around them makes no more words (食べました。 is one).
    std::vector<const Piece*> words;
    for (const Piece& p : pieces)
      if (!text::punctuation_only(p.surface)) words.push_back(&p);
    if (words.empty()) return found;
    // One such word that the rules do explain, with punctuation around it, is that word.
    const bool inflected_word = words.size() == 1 && !index.word(store, words.front()->surface).empty();
    if (!inflected_word && std::all_of(words.begin(), words.end(), [](const Piece* p) { return p->head->inflects(); }))
      return found;
    // One word with endings no rule explains: a noun before the copula (静かだった) is that
    // noun.
    if (words.size() == 1) {
      std::vector<std::uint32_t> entries;
      std::unordered_set<std::uint32_t> seen;
      const auto of_word = best_of(*words.front());
      if (of_word) entries.push_back(*of_word), seen.insert(*of_word);
      if (of_word && words.front()->verbal) {
        std::string form = index.inflection(store, words.front()->surface, *of_word);
        if (!form.empty()) found.found_as.push_back({*of_word, {words.front()->surface, std::move(form)}});
      }
      for (std::uint32_t e : found.entries)
        if (seen.insert(e).second) entries.push_back(e);
      found.entries = std::move(entries);
      found.inflection.clear();
      return found;
    }
    std::vector<std::uint32_t> entries;
    std::unordered_set<std::uint32_t> seen;
    found.inflection.clear();
    for (const Piece& p : pieces) {
      found.split.push_back(p.surface);
      // Punctuation is shown between the words, and searched for nothing.
      if (text::punctuation_only(p.surface)) continue;
      const auto of_word = p.name ? std::nullopt : best_of(p);
      if (of_word && seen.insert(*of_word).second) {
        entries.push_back(*of_word);
        if (p.verbal) {
          std::string form = index.inflection(store, p.surface, *of_word);
          if (!form.empty()) found.found_as.push_back({*of_word, {p.surface, std::move(form)}});
        }
      }
      if (!of_word && p.proper) found.names.push_back({entries.size(), p.surface, p.reading});
    }
    for (std::uint32_t e : found.entries)
      if (seen.insert(e).second) entries.push_back(e);
    found.entries = std::move(entries);
    return found;
  }

  // The word's entry found through MeCab's dictionary form, with the line that says so.
  // Not when the endings are auxiliaries alone, which the rules know in every order grammar
  // allows (書かます, 食べるた), nor when an ending comes twice (書かせさせる, 読んでいている).
  template <class Piece>
  void recognised(const Piece& p, Found& found) const {
    const auto tokens = analyser->split(p.surface);
    bool auxiliaries_only = true;
    std::unordered_set<std::string> endings;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      auxiliaries_only = auxiliaries_only && tokens[i].auxiliary();
      // させる is せる's, られる れる's, for this.
      const std::string& base = tokens[i].base;
      const std::string ending = base == "させる" ? "せる" : base == "られる" ? "れる" : base;
      if (!tokens[i].particle() && !endings.insert(ending).second) return;
    }
    if (auxiliaries_only) return;
    const auto of_word = best_of(p);
    if (!of_word) return;
    found.entries = {*of_word};
    found.inflection = RECOGNISED;
  }

  // The entry a word of a split text means: the word with its endings through the inflection
  // rules, else its head's dictionary form; of those, the first of the part of speech MeCab
  // gives (と is the particle, not 十).
  template <class Piece>
  std::optional<std::uint32_t> best_of(const Piece& p) const {
    std::vector<std::uint32_t> of_word = index.word(store, p.surface);
    if (of_word.empty() && p.lookup != p.surface) of_word = index.word(store, p.lookup);
    if (of_word.empty()) return std::nullopt;
    std::uint32_t wanted = 0;
    if (p.head->particle()) wanted = deinflection::PARTICLE;
    else if (p.head->pos_detail == "接尾") wanted = deinflection::SUFFIX;
    else if (p.head->pos == "接頭詞") wanted = deinflection::PREFIX;
    else if (p.head->pos == "動詞") wanted = deinflection::VERBS;
    else if (p.head->pos == "形容詞") wanted = deinflection::ADJ_I | deinflection::ADJ_IX;
    if (wanted != 0)
      for (std::uint32_t e : of_word)
        if (edict::word_classes(store.glosses(store.head(e))) & wanted) return e;
    return of_word.front();
  }

  // The entries of one page of the keyword's results, and whether it is the last.
  std::pair<std::vector<std::uint32_t>, bool> page(const Found& found, int page) const {
    if (page < 1) return {{}, true};
    const auto& all = found.entries;
    const auto first = static_cast<std::uint64_t>(page - 1) * PAGE_SIZE;
    if (first >= all.size()) return {{}, true};
    const auto last = std::min<std::uint64_t>(first + PAGE_SIZE, all.size());
    return {{all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last)},
            last == all.size()};
  }

  // The longest keyword, at up to four bytes a character: a longer text is not analysed.
  static constexpr std::size_t MAX_SPLIT_BYTES = 4 * MAX_KEYWORD_CHARS;
  static constexpr std::size_t MAX_JOINED = 6;
  // The line under an entry found by word analysis: no chain is named that the rules did not find.
  static constexpr const char* RECOGNISED = "форму розпізнано аналізом слова";
};

LocalDictionary::LocalDictionary(std::unique_ptr<Data> data) : _data(std::move(data)) {}
LocalDictionary::~LocalDictionary() = default;

namespace {

std::string missing_text(const std::string& reason) {
  return "MeCab の辞書を読み込めませんでした。文は単語に分けず、語は頻度順に並べずに検索します。"
         "Debian の mecab-ipadic-utf8 パッケージが必要です（" +
         reason + "）";
}

}  // namespace

// The index file in the folder when it is whole, current and built from `origin`; null otherwise.
std::unique_ptr<LocalDictionary::Data> LocalDictionary::open_index(const local_dict::index_file::Folder& folder,
                                                                  const local_dict::index_file::Origin& origin) {
  try {
    // An index is a few times EDICT's size: anything much larger is no index of it.
    const std::size_t limit = std::max<std::uint64_t>(std::uint64_t{64} << 20, origin.edict_size * 8);
    auto file = folder.read(INDEX_FILE_NAME, limit);
    const local_dict::index_file::Image image(file->bytes());
    if (image.origin() != origin) return nullptr;
    auto data = std::make_unique<Data>();
    data->store = local_dict::EntryStore::open(image);
    data->index = local_dict::SearchIndex::open(image, data->store);
    // The checks read every page; a search needs only a few of them.
    file->drop_pages();
    data->file = std::move(file);
    return data;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  } catch (const VelmoriError&) {
  }
  return nullptr;
}

std::shared_ptr<const LocalDictionary> LocalDictionary::load(const std::string& path, const std::string& mecab_dir,
                                                             const std::string& index_dir, const LoadSteps& steps) {
  namespace index_file = local_dict::index_file;
  kana::prepare();
  const auto folder = index_file::Folder::open(index_dir);
  index_file::Origin origin;
  if (folder) {
    origin = index_file::origin_of(path, mecab_dir);
    if (auto data = open_index(*folder, origin)) {
      if (!mecab_dir.empty() && data->store.ranked())
        data->analyser = morphology::Analyser::load(mecab_dir, &data->missing);
      if (!data->store.ranked() || !data->analyser) {
        // Only a dictionary built without MeCab's: say why, as the build did.
        std::string reason = mecab_dir.empty() ? "no MeCab dictionary" : data->missing;
        if (!data->store.ranked() && !mecab_dir.empty()) morphology::WordCosts::read(mecab_dir, &reason);
        data->missing = missing_text(reason);
      }
      return std::shared_ptr<const LocalDictionary>(new LocalDictionary(std::move(data)));
    }
  }
  std::unique_ptr<Data> built;
  try {
    const big_memory::FileBytes file(path);
    built = build(file.bytes(), mecab_dir);
  } catch (const std::system_error& e) {
    throw VelmoriError("DictionaryError", "cannot read " + path + ": " + e.code().message());
  }
  const std::shared_ptr<const LocalDictionary> in_memory(new LocalDictionary(std::move(built)));
  if (steps.ready) steps.ready(in_memory);
  const auto stopped = [&steps] { return steps.stopped && steps.stopped(); };
  // Kept only when the files did not change while they were read.
  if (!folder || origin.edict_size == 0 || stopped() || index_file::origin_of(path, mecab_dir) != origin)
    return in_memory;
  const Data& from = *in_memory->_data;
  index_file::Contents contents;
  from.store.save(contents);
  from.index.save(contents);
  if (!folder->write(INDEX_FILE_NAME, origin, contents, index_file::WORDS_MAGIC, stopped) || stopped())
    return in_memory;
  // Read from the file from now on: its one copy replaces the build's many arrays once no
  // search holds them.
  auto data = open_index(*folder, origin);
  if (!data) return in_memory;
  data->analyser = from.analyser;
  data->missing = from.missing;
  return std::shared_ptr<const LocalDictionary>(new LocalDictionary(std::move(data)));
}

std::shared_ptr<const LocalDictionary> LocalDictionary::from_bytes(std::string_view euc_jp,
                                                                   const std::string& mecab_dir) {
  return std::shared_ptr<const LocalDictionary>(new LocalDictionary(build(euc_jp, mecab_dir)));
}

std::shared_ptr<const LocalDictionary> LocalDictionary::from_index(std::string_view image) {
  kana::prepare();
  auto data = std::make_unique<Data>();
  data->image.resize((image.size() + 7) / 8);
  if (!image.empty()) std::memcpy(data->image.data(), image.data(), image.size());
  const local_dict::index_file::Image checked(std::string_view(reinterpret_cast<const char*>(data->image.data()), image.size()));
  data->store = local_dict::EntryStore::open(checked);
  data->index = local_dict::SearchIndex::open(checked, data->store);
  data->missing = missing_text("no MeCab dictionary");
  return std::shared_ptr<const LocalDictionary>(new LocalDictionary(std::move(data)));
}

std::unique_ptr<LocalDictionary::Data> LocalDictionary::build(std::string_view euc_jp, const std::string& mecab_dir) {
  // Lines and keys point into the text with 32-bit offsets.
  if (edict::max_decoded_size(euc_jp.size()) > UINT32_MAX)
    throw VelmoriError("DictionaryError", "the dictionary file is too large");
  auto data = std::make_unique<Data>();
  // The word costs are read while the file is decoded and grouped.
  morphology::WordCosts costs;
  std::string costs_error = "no MeCab dictionary";
  std::string analyser_error;
  std::thread reader;
  if (!mecab_dir.empty())
    reader = std::thread([&] {
      costs = morphology::WordCosts::read(mecab_dir, &costs_error);
      if (!costs.empty()) data->analyser = morphology::Analyser::load(mecab_dir, &analyser_error);
    });
  try {
    data->store = local_dict::EntryStore::build(euc_jp);
  } catch (...) {
    if (reader.joinable()) reader.join();
    throw;
  }
  if (reader.joinable()) reader.join();
  if (data->store.size() == 0) throw VelmoriError("DictionaryError", "the dictionary file holds no entry");
  if (!costs.empty()) data->store.rank(costs);
  if (costs.empty() || !data->analyser) data->missing = missing_text(costs.empty() ? costs_error : analyser_error);
  data->index = local_dict::SearchIndex::build(data->store);
  return data;
}

LocalDictionary::Page LocalDictionary::search(std::string_view keyword, int page, const NameTest& is_name) const {
  const Data::Found found = _data->find(keyword, is_name);
  auto [ids, last] = _data->page(found, page);
  Page out;
  out.last = last;
  out.entries.reserve(ids.size());
  for (std::uint32_t e : ids) {
    out.entries.push_back(local_dict::entry_json(_data->store, e, _data->index.slug(_data->store, e)));
    // The line under the first entry: how the typed form leads to it.
    if (page == 1 && out.entries.size() == 1 && !found.inflection.empty())
      out.entries.back()["_found_as"] = {{"keyword", text::trim(text::sanitize_utf8(keyword))}, {"form", found.inflection}};
    for (const auto& [entry, how] : found.found_as)
      if (entry == e) out.entries.back()["_found_as"] = {{"keyword", how.first}, {"form", how.second}};
  }
  out.whole_name = found.whole_name;
  if (page >= 1) out.split = found.split;
  if (page == 1) out.note = found.note;
  const local_dict::Query& q = found.query;
  out.names_wanted = q.names_only ? Page::Names::only : q.words_only ? Page::Names::none : Page::Names::beside;
  // Names are looked up by text: a wildcard or a tag alone finds none.
  if (!q.plain() && (q.wildcard || q.text.empty()) && !q.names_only) out.names_wanted = Page::Names::none;
  out.names_text = q.plain() ? text::trim(std::string(keyword)) : q.text;
  out.kanji_first = q.kanji_first;
  if (page == 1)
    for (const auto& slot : found.names)
      if (slot.at <= out.entries.size()) out.names.push_back(slot);
  return out;
}

nlohmann::json LocalDictionary::api_page(std::string_view keyword, int page) const {
  Page found = search(keyword, page);
  nlohmann::json out = api_body(std::move(found.entries));
  // The words of a split text, for the row of links above the results.
  if (!found.split.empty()) out["_split"] = std::move(found.split);
  return out;
}

DictionaryEntry LocalDictionary::api_body(std::vector<DictionaryEntry> entries) {
  DictionaryEntry data = DictionaryEntry::array();
  for (auto& entry : entries) data.push_back(std::move(entry));
  DictionaryEntry body = DictionaryEntry::object();
  body["meta"] = {{"status", 200}};
  body["data"] = std::move(data);
  return body;
}

std::vector<std::string> LocalDictionary::completions(std::string_view prefix, std::size_t limit) const {
  return _data->index.complete(_data->store, prefix, limit);
}

std::string LocalDictionary::reading(std::string_view text) const {
  if (!_data->analyser || text.size() > Data::MAX_SPLIT_BYTES) return {};
  const std::string normalized = text::trim(kana::normalize(text));
  if (normalized.empty()) return {};
  const auto words = _data->analyser->split(normalized);
  return words.size() == 1 ? words.front().reading : std::string();
}

std::size_t LocalDictionary::entry_count() const { return _data->store.size(); }

bool LocalDictionary::mapped() const { return _data->file != nullptr; }

std::size_t LocalDictionary::owned_bytes() const {
  return (_data->file ? _data->file->owned() : 0) + _data->store.owned_bytes() + _data->index.bytes();
}

const std::string& LocalDictionary::missing() const { return _data->missing; }
