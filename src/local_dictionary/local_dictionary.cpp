#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "common/text.h"
#include "local_dictionary/big_memory.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/entry_store.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary/pages.h"
#include "local_dictionary/search_index.h"
#include "local_dictionary/kana.h"
#include "morphology/analyser.h"
#include "morphology/word_costs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

struct LocalDictionary::Data {
  std::unique_ptr<big_memory::FileBytes> mapping;  // the index file, when searched in place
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
  };

  // The keyword's entries. A Japanese keyword that is no headword and is not one inflected
  // word is split into words: the best entry of each word in the order of the text, each
  // once, then the keyword's own results.
  Found find(std::string_view keyword) const {
    Found found;
    found.entries = index.search(store, keyword);
    if (!found.entries.empty()) found.inflection = index.inflection(store, keyword, found.entries.front());
    if (!analyser || keyword.size() > MAX_SPLIT_BYTES) return found;
    const std::string text = text::trim(kana::normalize(keyword));
    if (text.empty() || kana::latin(text) || index.is_headword(text)) return found;
    const auto tokens = analyser->split(text);
    // Runs of tokens that together are a headword stay one word, unless the run starts or ends
    // with a particle or an auxiliary (今日 | は, not 今日は).
    struct Piece {
      std::string surface;
      std::string lookup;  // what to look up: the headword, or the token's dictionary form
      bool content;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < tokens.size();) {
      std::size_t joined = 0;
      std::string run = tokens[i].surface;
      std::string best;
      // A prefix joins what follows it, a word the suffixes after it (お疲れ様); two words of
      // their own stay two even where EDICT has the phrase (いい | 天気).
      const bool prefix = tokens[i].pos == "接頭詞";
      const bool may_join = tokens[i].pos != "助詞" && tokens[i].pos != "助動詞";
      for (std::size_t j = i + 1; may_join && j < tokens.size() && j < i + MAX_JOINED; ++j) {
        if (!prefix && tokens[j].pos_detail != "接尾" && tokens[j].pos_detail != "非自立") break;
        run += tokens[j].surface;
        if (tokens[j].pos != "助詞" && tokens[j].pos != "助動詞" && index.is_headword(run)) {
          joined = j - i + 1;
          best = run;
        }
      }
      if (joined > 1) {
        bool content = false;
        for (std::size_t j = i; j < i + joined; ++j) content = content || tokens[j].content();
        pieces.push_back({best, best, content});
        i += joined;
        continue;
      }
      const morphology::Word& w = tokens[i];
      pieces.push_back({w.surface, index.is_headword(w.base) ? w.base : w.surface, w.content()});
      ++i;
    }
    std::size_t content = 0;
    for (const Piece& p : pieces) content += p.content;
    // One word with its endings: the inflection rules' results stand, when there are any.
    if (pieces.size() < 2 || (content < 2 && !index.word(store, text).empty())) return found;
    std::vector<std::uint32_t> entries;
    std::unordered_set<std::uint32_t> seen;
    found.inflection.clear();
    for (const Piece& p : pieces) {
      found.split.push_back(p.surface);
      auto of_word = index.word(store, p.lookup);
      if (of_word.empty() && p.lookup != p.surface) of_word = index.word(store, p.surface);
      if (!of_word.empty() && seen.insert(of_word.front()).second) entries.push_back(of_word.front());
    }
    for (std::uint32_t e : found.entries)
      if (seen.insert(e).second) entries.push_back(e);
    found.entries = std::move(entries);
    return found;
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

  // A text longer than this is not analysed: no learner pastes a page into the search box.
  static constexpr std::size_t MAX_SPLIT_BYTES = 1024;
  static constexpr std::size_t MAX_JOINED = 6;
};

LocalDictionary::LocalDictionary(std::unique_ptr<Data> data) : _data(std::move(data)) {}
LocalDictionary::~LocalDictionary() = default;

namespace {

std::string missing_text(const std::string& reason) {
  return "MeCab の辞書を読み込めませんでした。文は単語に分けず、語は頻度順に並べずに検索します。"
         "Debian の mecab-ipadic-utf8 パッケージが必要です（" +
         reason + "）";
}

std::string join(const std::string& dir, const char* name) {
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

}  // namespace

// The index file at `path` when it is whole, current and built from `origin`; null otherwise.
std::unique_ptr<LocalDictionary::Data> LocalDictionary::open_index(const std::string& path,
                                                                  const local_dict::index_file::Origin& origin) {
  try {
    auto mapping = std::make_unique<big_memory::FileBytes>(path);
    const local_dict::index_file::Image image(mapping->bytes());
    if (image.origin() != origin) return nullptr;
    auto data = std::make_unique<Data>();
    data->store = local_dict::EntryStore::open(image);
    data->index = local_dict::SearchIndex::open(image, data->store);
    // Every page was read by the checks; a search needs few of them.
    mapping->drop_resident();
    data->mapping = std::move(mapping);
    return data;
  } catch (const std::system_error&) {
  } catch (const VelmoriError&) {
  }
  return nullptr;
}

std::shared_ptr<const LocalDictionary> LocalDictionary::load(const std::string& path, const std::string& mecab_dir,
                                                             const std::string& index_dir, const LoadSteps& steps) {
  namespace index_file = local_dict::index_file;
  const std::string index_path = index_dir.empty() ? std::string() : join(index_dir, INDEX_FILE_NAME);
  index_file::Origin origin;
  if (!index_path.empty()) {
    origin = index_file::origin_of(path, mecab_dir);
    if (auto data = open_index(index_path, origin)) {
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
  if (index_path.empty() || origin.edict_size == 0 || stopped() || index_file::origin_of(path, mecab_dir) != origin)
    return in_memory;
  const Data& from = *in_memory->_data;
  index_file::Contents contents;
  from.store.save(contents);
  from.index.save(contents);
  if (!index_file::write(index_path, origin, contents, stopped) || stopped()) return in_memory;
  // Searched in place from now on: the memory of the build goes back to the system once
  // no search holds it.
  auto data = open_index(index_path, origin);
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

LocalDictionary::Page LocalDictionary::search(std::string_view keyword, int page) const {
  const Data::Found found = _data->find(keyword);
  auto [ids, last] = _data->page(found, page);
  Page out;
  out.last = last;
  out.entries.reserve(ids.size());
  for (std::uint32_t e : ids) {
    out.entries.push_back(local_dict::entry_json(_data->store, e, _data->index.slug(_data->store, e)));
    // The line under the first entry: how the typed form leads to it.
    if (page == 1 && out.entries.size() == 1 && !found.inflection.empty())
      out.entries.back()["_found_as"] = {{"keyword", text::trim(text::sanitize_utf8(keyword))}, {"form", found.inflection}};
  }
  if (page >= 1) out.split = found.split;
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

std::size_t LocalDictionary::entry_count() const { return _data->store.size(); }

bool LocalDictionary::mapped() const { return _data->mapping != nullptr; }

std::size_t LocalDictionary::owned_bytes() const { return _data->store.owned_bytes() + _data->index.bytes(); }

const std::string& LocalDictionary::missing() const { return _data->missing; }
