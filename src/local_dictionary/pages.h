#pragma once

#include "common/json_util.h"
#include "local_dictionary/entry_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace local_dict {

// One entry in the shape of the service's word-search API.
DictionaryEntry entry_json(const EntryStore& store, std::uint32_t entry, const std::string& slug);

}  // namespace local_dict
