#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "local_dictionary/big_memory.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/entry_store.h"
#include "local_dictionary/pages.h"
#include "local_dictionary/search_index.h"
#include "morphology/word_costs.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

struct LocalDictionary::Data {
  local_dict::EntryStore store;
  local_dict::SearchIndex index;
  std::string missing;

  // The entries of one page of the keyword's results.
  std::vector<std::uint32_t> page(std::string_view keyword, int page) const {
    if (page < 1) return {};
    const auto all = index.search(store, keyword);
    const auto first = static_cast<std::uint64_t>(page - 1) * PAGE_SIZE;
    if (first >= all.size()) return {};
    const auto last = std::min<std::uint64_t>(first + PAGE_SIZE, all.size());
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last)};
  }
};


LocalDictionary::LocalDictionary(std::unique_ptr<Data> data) : _data(std::move(data)) {}
LocalDictionary::~LocalDictionary() = default;

std::shared_ptr<const LocalDictionary> LocalDictionary::load(const std::string& path, const std::string& mecab_dir) {
  try {
    const big_memory::FileBytes file(path);
    return from_bytes(file.bytes(), mecab_dir);
  } catch (const std::system_error& e) {
    throw VelmoriError("DictionaryError", "cannot read " + path + ": " + e.code().message());
  }
}

std::shared_ptr<const LocalDictionary> LocalDictionary::from_bytes(std::string_view euc_jp,
                                                                   const std::string& mecab_dir) {
  // Lines and keys point into the text with 32-bit offsets.
  if (edict::max_decoded_size(euc_jp.size()) > UINT32_MAX)
    throw VelmoriError("DictionaryError", "the dictionary file is too large");
  auto data = std::make_unique<Data>();
  // The word costs are read while the file is decoded and grouped.
  morphology::WordCosts costs;
  std::string costs_error = "no MeCab dictionary";
  std::thread reader;
  if (!mecab_dir.empty()) reader = std::thread([&] { costs = morphology::WordCosts::read(mecab_dir, &costs_error); });
  try {
    data->store = local_dict::EntryStore::build(euc_jp);
  } catch (...) {
    if (reader.joinable()) reader.join();
    throw;
  }
  if (reader.joinable()) reader.join();
  if (data->store.size() == 0) throw VelmoriError("DictionaryError", "the dictionary file holds no entry");
  if (!costs.empty()) data->store.rank(costs);
  else
    data->missing = "MeCab dictionary missing (" + costs_error +
                    "): words are not ranked by frequency and sentences are not split; install mecab-ipadic-utf8";
  data->index = local_dict::SearchIndex::build(data->store);
  return std::shared_ptr<const LocalDictionary>(new LocalDictionary(std::move(data)));
}

nlohmann::json LocalDictionary::api_page(std::string_view keyword, int page) const {
  nlohmann::json data = nlohmann::json::array();
  for (std::uint32_t e : _data->page(keyword, page))
    data.push_back(local_dict::entry_json(_data->store, e, _data->index.slug(_data->store, e)));
  return {{"meta", {{"status", 200}}}, {"data", std::move(data)}};
}

std::string LocalDictionary::search_page(std::string_view keyword, int page) const {
  return local_dict::search_page_html(_data->store, keyword, page, _data->page(keyword, page));
}

std::vector<std::string> LocalDictionary::completions(std::string_view prefix, std::size_t limit) const {
  return _data->index.complete(_data->store, prefix, limit);
}

std::size_t LocalDictionary::entry_count() const { return _data->store.size(); }

const std::string& LocalDictionary::missing() const { return _data->missing; }
