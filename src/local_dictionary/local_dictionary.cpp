#include "local_dictionary/local_dictionary.h"

#include "common/errors.h"
#include "local_dictionary/big_memory.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/entry_store.h"
#include "local_dictionary/pages.h"
#include "local_dictionary/search_index.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

struct LocalDictionary::Data {
  local_dict::EntryStore store;
  local_dict::SearchIndex index;

  // The entries of one page of the keyword's results, and whether it is the last.
  std::pair<std::vector<std::uint32_t>, bool> page(std::string_view keyword, int page) const {
    if (page < 1) return {{}, true};
    const auto all = index.search(store, keyword);
    const auto first = static_cast<std::uint64_t>(page - 1) * PAGE_SIZE;
    if (first >= all.size()) return {{}, true};
    const auto last = std::min<std::uint64_t>(first + PAGE_SIZE, all.size());
    return {{all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last)},
            last == all.size()};
  }
};


LocalDictionary::LocalDictionary(std::unique_ptr<Data> data) : _data(std::move(data)) {}
LocalDictionary::~LocalDictionary() = default;

std::shared_ptr<const LocalDictionary> LocalDictionary::load(const std::string& path) {
  try {
    const big_memory::FileBytes file(path);
    return from_bytes(file.bytes());
  } catch (const std::system_error& e) {
    throw VelmoriError("DictionaryError", "cannot read " + path + ": " + e.code().message());
  }
}

std::shared_ptr<const LocalDictionary> LocalDictionary::from_bytes(std::string_view euc_jp) {
  // Lines and keys point into the text with 32-bit offsets.
  if (edict::max_decoded_size(euc_jp.size()) > UINT32_MAX)
    throw VelmoriError("DictionaryError", "the dictionary file is too large");
  auto data = std::make_unique<Data>();
  data->store = local_dict::EntryStore::build(euc_jp);
  if (data->store.size() == 0) throw VelmoriError("DictionaryError", "the dictionary file holds no entry");
  data->index = local_dict::SearchIndex::build(data->store);
  return std::shared_ptr<const LocalDictionary>(new LocalDictionary(std::move(data)));
}

LocalDictionary::Page LocalDictionary::search(std::string_view keyword, int page) const {
  auto [ids, last] = _data->page(keyword, page);
  Page out;
  out.last = last;
  out.entries.reserve(ids.size());
  for (std::uint32_t e : ids) out.entries.push_back(local_dict::entry_json(_data->store, e, _data->index.slug(_data->store, e)));
  return out;
}

nlohmann::json LocalDictionary::api_page(std::string_view keyword, int page) const {
  return nlohmann::json(api_body(search(keyword, page).entries));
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
