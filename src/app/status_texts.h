#pragma once

#include <cstddef>
#include <string>

// The texts of the status line and the count label.
namespace status_text {

// A word of more than 20 characters is shown by its first 20 and "…".
std::string searching(const std::string& word);
// After the statuses of a search whose text was cut to its first `searched` characters.
std::string cut(std::size_t searched);
// The local dictionary is being made ready to search (its index built at a first start).
std::string preparing();
// A search that waits for it.
std::string searching_while_preparing(const std::string& word);
std::string loading_more();
std::string translating();
std::string no_more();
// "「{word}」{n}件" and "（{label}）" when the engine has a label.
std::string count(const std::string& word, std::size_t n, const std::string& last_engine);
std::string untranslated(const std::string& warning);
std::string error(const std::string& description);
// At start-up, when there is no home folder to keep the files in.
std::string no_home();

// Empty for engines without a label (and before the first translation).
std::string engine_label(const std::string& last_engine);
// "{n}件表示中", "（これで全部です）" when done; empty with no entries.
std::string count_label(std::size_t n, bool done);

// A Ukrainian keyword and the English it was searched as: «собака» → dog; `from_cache` when
// it came offline from the glosses' Ukrainian already kept.
std::string searched_as(const std::string& ukrainian, const std::string& english, bool from_cache);
// Why a Ukrainian keyword was not searched: no engine answered (`reason`), nothing kept.
std::string not_searched(const std::string& ukrainian, const std::string& reason);

}  // namespace status_text
