/*
 * Finds proper names by a folded written form or reading through binary search over a sorted key
 * table. Data::build decodes the EUC-JP text, makes one or two keys per accepted line and sorts
 * them. Data::open takes the same two tables from an index image and checks their offsets. load()
 * chooses between the two, while search() and best() get a run of equal keys from Data::range,
 * choose among its lines, and parse a line again only when its parts are needed. Sorting, range()
 * and the keywords must all fold kana alike, or lookups miss.
 */
#include "names/name_dictionary.h"

#include "common/errors.h"
#include "common/text.h"
#include "local_dictionary/big_memory.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary/kana.h"
#include "local_dictionary/table.h"
#include "names/name_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace index_file = local_dict::index_file;

namespace {

// build() skips a line whose written form is exactly this, so the header never becomes a name.
constexpr std::string_view HEADER_WORD = "\xE3\x80\x80\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";  // "　？？？"

// The file's slots this index uses.
constexpr index_file::Section TEXT_SECTION = index_file::TEXT;
constexpr index_file::Section KEY_SECTION = index_file::KEYS;

// One written form or reading of a line, sorted by its folded text.
struct Key {
  // Offsets and sizes are in bytes of the decoded UTF-8 text, not of the EUC-JP source.
  std::uint32_t form;  // offset of the form in the text
  std::uint32_t line;  // offset of its line
  std::uint16_t form_size;
  std::uint16_t line_size;
};
// 4 + 4 + 2 + 2 bytes, without padding. save() hands over the keys as they lie in memory, so
// another size or field order makes existing index files unreadable as keys.
static_assert(sizeof(Key) == 12, "the names index's layout: change index_file::FORMAT");

// open() checks where a name lies, not how it is encoded, so every string is made valid UTF-8
// before it enters an entry.
std::string utf8(std::string_view s) { return text::is_valid_utf8(s) ? std::string(s) : text::sanitize_utf8(s); }

std::string folded(std::string_view s) { return kana::fold(s); }

// The result is compared with forms folded by range(), so it has to end in the same kana::fold
// they go through.
std::string keyword_key(std::string_view keyword) { return kana::fold(text::trim(kana::normalize(keyword))); }

}  // namespace

// A key that many names share (a common reading) is read this far for a preferred reading.
constexpr std::size_t MAX_SCANNED = 2000;

// The tables either own what build() made or view bytes held by `file` or `image`. Those two are
// declared first and so destroyed last, after the tables that view them.
struct NameDictionary::Data {
  // Null when the index was built in memory or came through from_index(); mapped() reports just
  // this.
  std::unique_ptr<big_memory::FileBytes> file;
  std::vector<std::uint64_t> image;  // or the file's bytes, copied 8-aligned
  local_dict::Table<char> text;
  local_dict::Table<Key> keys;

  std::string_view form(const Key& k) const { return {text.data() + k.form, k.form_size}; }
  std::string_view line(const Key& k) const { return {text.data() + k.line, k.line_size}; }

  // The keys whose form folds to `key`.
  std::pair<const Key*, const Key*> range(const std::string& key) const {
    // One buffer serves both comparisons, so a probe need not allocate a new string for each fold.
    std::string buffer;
    const auto below = [&](const Key& k, const std::string& q) {
      buffer.clear();
      kana::fold_append(buffer, form(k));
      return buffer < q;
    };
    const auto above = [&](const std::string& q, const Key& k) {
      buffer.clear();
      kana::fold_append(buffer, form(k));
      return q < buffer;
    };
    // Needs the keys in the byte order of their folds, as build() sorts them. Without a match both
    // searches stop at the same place and the range is empty.
    const Key* first = std::lower_bound(keys.begin(), keys.end(), key, below);
    // A common reading is shared by thousands of names: the end is searched for too.
    return {first, std::upper_bound(first, keys.end(), key, above)};
  }

  void save(index_file::Contents& contents) const {
    contents.set(TEXT_SECTION, text.span());
    contents.set(KEY_SECTION, keys.span());
  }

  void open(const index_file::Image& image) {
    text = local_dict::Table<char>::view(image.section<char>(TEXT_SECTION));
    keys = local_dict::Table<Key>::view(image.section<Key>(KEY_SECTION));
    // form() and line() do no checks of their own, so each key is checked here once. Sizes are
    // compared with what is left after the offset, since adding the two could wrap in 32 bits: in
    // a text of 100 bytes, offset 98 with size 5 fails because 5 > 2.
    for (const Key& k : keys)
      if (k.form > text.size() || k.form_size > text.size() - k.form || k.line > text.size() ||
          k.line_size > text.size() - k.line)
        index_file::Image::fail("a name outside the text");
  }

  static std::unique_ptr<Data> build(std::string_view euc_jp) {
    // Key holds 32-bit offsets. The bound on the decoded size is tested before anything is
    // allocated.
    if (edict::max_decoded_size(euc_jp.size()) > UINT32_MAX) throw VelmoriError("NamesError", "the names file is too large");
    auto data = std::make_unique<Data>();
    std::vector<char>& text = data->text.owned();
    text.resize(edict::max_decoded_size(euc_jp.size()));
    text.resize(edict::decode_euc_jp(euc_jp, text.data()));
    text.shrink_to_fit();
    // Taken only after the last resize, which may move the bytes. From here on the text must not
    // change: the parsed names are views into it, and their offsets are counted from its start.
    const std::string_view all(text.data(), text.size());

    struct Pending {
      Key key;
      // An offset and not a view, because `folds` grows with each key and may move.
      std::uint32_t folded;  // offset in `folds`
      std::uint32_t folded_size;
      std::uint32_t types;
    };
    std::vector<Pending> pending;
    std::string folds;
    names::NameLine name;
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find('\n', at);
      if (end == std::string_view::npos) end = all.size();
      const std::string_view line = all.substr(at, end - at);
      const std::size_t line_at = at;
      at = end + 1;
      // A line over 65,535 bytes does not fit Key::line_size and is left out whole.
      if (line.size() > UINT16_MAX || !names::parse_name_line(line, name) || name.written == HEADER_WORD) continue;
      const auto types = static_cast<std::uint32_t>(names::type_count(name));
      // The form must be a view into `all`, as its offset is the distance between the two
      // pointers.
      const auto add = [&](std::string_view form) {
        if (form.empty() || form.size() > UINT16_MAX) return;
        const std::string fold = folded(form);
        Pending p{{static_cast<std::uint32_t>(form.data() - all.data()), static_cast<std::uint32_t>(line_at),
                   static_cast<std::uint16_t>(form.size()), static_cast<std::uint16_t>(line.size())},
                  static_cast<std::uint32_t>(folds.size()), static_cast<std::uint32_t>(fold.size()), types};
        folds += fold;
        pending.push_back(p);
      };
      add(name.written);
      // "田中 [たなか]" gives two keys to the same line. When both fold alike the second is dropped, or
      // the line would stand twice in one range.
      if (!name.reading.empty() && folded(name.reading) != folded(name.written)) add(name.reading);
    }
    if (pending.empty()) throw VelmoriError("NamesError", "the names file holds no name");
    const auto fold_of = [&](const Pending& p) { return std::string_view(folds).substr(p.folded, p.folded_size); };
    // Within one fold, names with more types come first, then the earlier line; search() and
    // best() read only the front of a long range and rely on this. No line has two keys with the
    // same fold, so there are no ties and the order is the same at every build.
    std::sort(pending.begin(), pending.end(), [&](const Pending& a, const Pending& b) {
      if (const int c = fold_of(a).compare(fold_of(b)); c != 0) return c < 0;
      if (a.types != b.types) return a.types > b.types;
      return a.key.line < b.key.line;
    });
    auto& keys = data->keys.owned();
    keys.reserve(pending.size());
    for (const Pending& p : pending) keys.push_back(p.key);
    return data;
  }
};

NameDictionary::NameDictionary(std::unique_ptr<Data> data) : _data(std::move(data)) {}
NameDictionary::~NameDictionary() = default;

std::shared_ptr<const NameDictionary> NameDictionary::load(const std::string& path, const std::string& index_dir) {
  // Without a folder nothing is read from or written to disk, and the names are built in memory.
  const auto folder = index_dir.empty() ? nullptr : index_file::Folder::open(index_dir);
  index_file::Origin origin;
  // The index file when it is whole, current and built from this file; null otherwise.
  const auto open_index = [&]() -> std::unique_ptr<Data> {
    // An index that cannot be read, does not fit in memory or fails its checks is no error: the
    // lambda returns null and load() builds from the source.
    try {
      // A few times ENAMDICT's size: anything much larger is no index of it.
      const std::size_t limit = std::max<std::uint64_t>(std::uint64_t{64} << 20, origin.edict_size * 8);
      // The limit is the larger of 64 MiB and eight times the source: 5 MiB allows 64 MiB, 10 MiB
      // allows 80.
      auto file = folder->read(INDEX_FILE_NAME, limit);
      const index_file::Image image(file->bytes(), index_file::NAMES_MAGIC);
      if (image.origin() != origin) return nullptr;
      auto data = std::make_unique<Data>();
      data->open(image);
      file->drop_pages();  // the checks read every page; a search needs few
      data->file = std::move(file);
      return data;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    } catch (const VelmoriError&) {
    }
    return nullptr;
  };
  if (folder) {
    // Taken before the names are read: open_index() compares the index with it, and the check
    // after the build compares it with the file's state by then.
    origin = index_file::origin_of(path, "");
    if (auto data = open_index()) return std::shared_ptr<const NameDictionary>(new NameDictionary(std::move(data)));
  }
  std::unique_ptr<Data> built;
  try {
    const big_memory::FileBytes file(path);
    built = Data::build(file.bytes());
  } catch (const std::system_error& e) {
    throw VelmoriError("NamesError", "cannot read " + path + ": " + e.code().message());
  }
  // Kept only when the file did not change while it was read.
  if (folder && origin.edict_size != 0 && index_file::origin_of(path, "") == origin) {
    index_file::Contents contents;
    built->save(contents);
    // The index just written is opened at once, so that the mapped copy replaces the built one. If
    // writing or opening fails, the built one serves.
    if (folder->write(INDEX_FILE_NAME, origin, contents, index_file::NAMES_MAGIC))
      if (auto data = open_index()) built = std::move(data);
  }
  return std::shared_ptr<const NameDictionary>(new NameDictionary(std::move(built)));
}

std::shared_ptr<const NameDictionary> NameDictionary::from_bytes(std::string_view euc_jp) {
  return std::shared_ptr<const NameDictionary>(new NameDictionary(Data::build(euc_jp)));
}

std::shared_ptr<const NameDictionary> NameDictionary::from_index(std::string_view image) {
  auto data = std::make_unique<Data>();
  // Rounded up to whole 8-byte words: 13 bytes take two. The image below is still given the true
  // size, so the padding is not read as content.
  data->image.resize((image.size() + 7) / 8);
  if (!image.empty()) std::memcpy(data->image.data(), image.data(), image.size());
  const index_file::Image checked(std::string_view(reinterpret_cast<const char*>(data->image.data()), image.size()),
                                  index_file::NAMES_MAGIC);
  data->open(checked);
  return std::shared_ptr<const NameDictionary>(new NameDictionary(std::move(data)));
}

std::string NameDictionary::image() const {
  index_file::Contents contents;
  _data->save(contents);
  // Carries a default origin instead of a real file's; from_index() does not compare origins.
  return index_file::image({}, contents, index_file::NAMES_MAGIC);
}

std::vector<DictionaryEntry> NameDictionary::search(std::string_view keyword, std::size_t limit,
                                                    std::string_view reading) const {
  std::vector<DictionaryEntry> out;
  const std::string key = keyword_key(keyword);
  if (key.empty() || limit == 0) return out;
  const auto [first, last] = _data->range(key);
  // Each line once, those read as MeCab reads the keyword first.
  std::string read_as = kana::fold(reading);
  if (read_as == key) read_as.clear();  // a kana keyword: every name found is read so
  // The first `read_so` items are the preferred ones, in key order; the others follow in theirs.
  std::vector<const Key*> chosen;
  std::size_t read_so = 0;
  names::NameLine name;
  for (const Key* k = first; k != last && k - first < static_cast<std::ptrdiff_t>(MAX_SCANNED); ++k) {
    if (std::any_of(chosen.begin(), chosen.end(), [k](const Key* c) { return c->line == k->line; })) continue;
    const bool preferred = !read_as.empty() && names::parse_name_line(_data->line(*k), name) &&
                           kana::fold(name.reading.empty() ? name.written : name.reading) == read_as;
    // A preferred name goes in even when the list is full, and the cut comes after the loop. With
    // limit 2 and keys A, B and preferred C, the list grows to C, A, B and is cut to C, A.
    if (preferred)
      chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(read_so++), k);
    else if (chosen.size() < limit)
      chosen.push_back(k);
    // With a reading to prefer, the scan goes on past a full list, as a match may still come.
    if (read_as.empty() && chosen.size() == limit) break;
  }
  if (chosen.size() > limit) chosen.resize(limit);
  for (const Key* k : chosen)
    if (auto entry = name_entry(_data->line(*k))) out.push_back(std::move(*entry));
  return out;
}

std::optional<DictionaryEntry> NameDictionary::best(std::string_view written, std::string_view reading) const {
  const std::string key = keyword_key(written);
  if (key.empty()) return std::nullopt;
  std::string read_as = kana::fold(reading);
  if (read_as == key) read_as.clear();  // a kana keyword: every name found is read so
  const auto [first, last] = _data->range(key);
  const Key* chosen = nullptr;
  names::NameLine name;
  const Key* end = last - first > static_cast<std::ptrdiff_t>(MAX_BEST_CANDIDATES) ? first + MAX_BEST_CANDIDATES : last;
  for (const Key* k = first; k != end; ++k) {
    // The range also holds names only read as the key: たなか finds 田中 by its reading, and that is
    // passed over here.
    if (!names::parse_name_line(_data->line(*k), name) || kana::fold(name.written) != key) continue;
    // The fallback when no reading matches: the first in key order, so the one with the most
    // types.
    if (chosen == nullptr) chosen = k;
    if (!read_as.empty() && kana::fold(name.reading) == read_as) {
      chosen = k;
      break;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  return name_entry(_data->line(*chosen));
}

// Counts keys, not names: a line indexed by both form and reading counts twice.
std::size_t NameDictionary::size() const { return _data->keys.size(); }

bool NameDictionary::mapped() const { return _data->file != nullptr; }

std::optional<DictionaryEntry> name_entry(std::string_view line) {
  names::NameLine name;
  if (!names::parse_name_line(line, name)) return std::nullopt;
  DictionaryEntry form = DictionaryEntry::object();
  // A kana-only name has no "word"; its written form is given as the reading instead.
  if (!name.reading.empty()) form["word"] = utf8(name.written);
  form["reading"] = utf8(name.reading.empty() ? name.written : name.reading);
  DictionaryEntry senses = DictionaryEntry::array();
  for (const names::NameSense& sense : name.senses) {
    DictionaryEntry english = DictionaryEntry::array(), types = DictionaryEntry::array(),
                   types_uk = DictionaryEntry::array();
    for (std::string_view gloss : sense.glosses) english.push_back(utf8(gloss));
    // Both lists are filled in step, so a label and its Ukrainian name share an index.
    for (const names::NameType* type : sense.types) {
      types.push_back(std::string(type->english));
      types_uk.push_back(std::string(type->uk));
    }
    // The romanised name and any description are shown as the file has them: a name is
    // no text to translate.
    std::string shown;
    for (std::string_view gloss : sense.glosses) shown += (shown.empty() ? "" : "; ") + utf8(gloss);
    senses.push_back({
        {"english_definitions", std::move(english)},
        {"parts_of_speech", std::move(types)},
        {"links", DictionaryEntry::array()},
        {"tags", DictionaryEntry::array()},
        {"restrictions", DictionaryEntry::array()},
        {"see_also", DictionaryEntry::array()},
        {"antonyms", DictionaryEntry::array()},
        {"source", DictionaryEntry::array()},
        {"info", DictionaryEntry::array()},
        {"_pos_uk", std::move(types_uk)},
        {"_definitions_uk", std::move(shown)},
    });
  }
  return DictionaryEntry{
      // Apart from a word of the same spelling: the search keeps one entry per slug and forms.
      {"slug", utf8(name.written) + "#name"},
      {"is_common", false},
      {"tags", DictionaryEntry::array()},
      {"jlpt", DictionaryEntry::array()},
      {"japanese", DictionaryEntry::array({std::move(form)})},
      {"senses", std::move(senses)},
      {"attribution", {{"jmdict", false}, {"jmnedict", true}, {"dbpedia", false}}},
  };
}
