#pragma once

#include "local_dictionary/big_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The local dictionary's index as one file: a header that says what it was built from, then
// the index's arrays as they lie in memory, each 8-aligned and with its own checksum. It is
// mapped under a read lease (or read whole where no lease can be had) and searched in place;
// nothing in it is trusted before it is checked.
namespace local_dict::index_file {

// Raised for a file that is not a whole, current index; the caller builds a new one.
inline constexpr const char* ERROR_KIND = "IndexError";

// The first bytes of the file, one for each kind of index, so that one is never read as another.
inline constexpr std::string_view WORDS_MAGIC{"VELMIDX\n", 8};
inline constexpr std::string_view NAMES_MAGIC{"VELMNAM\n", 8};

// Changes whenever an array's meaning or element layout changes.
inline constexpr std::uint32_t FORMAT = 4;

// The arrays, in file order. Another kind of index uses the slots it needs and leaves the
// others empty.
enum Section : std::uint32_t {
  TEXT,
  LINES,
  FIRST,
  MEMBERS,
  COMMON,
  RANK,
  KANJI_USES,
  KEY_TEXT,
  KEYS,
  WORDS,
  GLOSSES,
  SECTION_COUNT
};

enum Scalar : std::uint32_t { EVERYDAY_KANJI_USES, RANKED, SCALAR_COUNT };

// What an index is built from: EDICT and the MeCab dictionary (zero when there is none), by
// size and modification time.
struct Origin {
  std::uint64_t edict_size = 0;
  std::int64_t edict_mtime_ns = 0;
  std::uint64_t mecab_size = 0;
  std::int64_t mecab_mtime_ns = 0;
  bool operator==(const Origin&) const = default;
};
// The origin of the files as they are now; EDICT that cannot be read gives zeros.
Origin origin_of(const std::string& edict_path, const std::string& mecab_dir);

// The arrays and numbers of one index, as views of memory that outlives the writer.
class Contents {
 public:
  template <class T>
  void set(Section s, std::span<const T> elements) {
    _sections[s] = {reinterpret_cast<const char*>(elements.data()), elements.size_bytes()};
  }
  void set(Scalar s, std::uint64_t value) { _scalars[s] = value; }
  std::string_view section(Section s) const { return _sections[s]; }
  std::uint64_t scalar(Scalar s) const { return _scalars[s]; }

 private:
  std::array<std::string_view, SECTION_COUNT> _sections{};
  std::array<std::uint64_t, SCALAR_COUNT> _scalars{};
};

// The whole file in memory.
std::string image(const Origin& origin, const Contents& contents, std::string_view magic = WORDS_MAGIC);

// The folder that keeps the index file, opened once: every name is then found inside it, so
// a folder swapped for a link meanwhile is never followed.
class Folder {
 public:
  // The folder, made with mode 0700 when missing (and its missing parents). Nothing when it
  // is a symbolic link or no folder, belongs to another user, may be written by others, or
  // cannot be made: the index then stays in memory.
  static std::unique_ptr<Folder> open(const std::string& dir);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The file's bytes, mapped under a read lease or else read whole (big_memory::FileBytes): a
  // regular file of the user's own, not a link, of at most `limit` bytes. Throws
  // std::system_error otherwise.
  std::unique_ptr<big_memory::FileBytes> read(const std::string& name, std::size_t limit) const;
  // Writes the file through a temporary file of its own (mode 0600, made new), then one
  // rename, so a reader sees the old file or the new one, never a part. False when anything
  // fails, or when `stopped` (asked between the sections) says to give up; no temporary file
  // is left.
  bool write(const std::string& name, const Origin& origin, const Contents& contents,
             std::string_view magic = WORDS_MAGIC, const std::function<bool()>& stopped = {}) const;
  const std::string& path() const { return _path; }

 private:
  Folder(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
  void remove_leftovers(const std::string& name) const;
  int _fd;
  std::string _path;
};
// Sets every checksum of an image to match its bytes: for tests and fuzzing, which change
// bytes behind the checksums.
void seal(std::string& image);

// A checked file: the header is whole and current, every section lies inside the bytes, is
// 8-aligned and matches its checksum. What the arrays hold is checked by their readers.
class Image {
 public:
  // Throws VelmoriError (kind ERROR_KIND) when the bytes fail any check. The bytes must stay
  // alive and 8-aligned while the image and the views taken from it are used.
  explicit Image(std::string_view bytes, std::string_view magic = WORDS_MAGIC);

  const Origin& origin() const { return _origin; }
  std::uint64_t scalar(Scalar s) const { return _scalars[s]; }
  // Throws when the section is no whole number of elements.
  template <class T>
  std::span<const T> section(Section s) const {
    const std::string_view bytes = _sections[s];
    if (bytes.size() % sizeof(T) != 0) fail("a section of the wrong size");
    return {reinterpret_cast<const T*>(bytes.data()), bytes.size() / sizeof(T)};
  }
  std::string_view bytes(Section s) const { return _sections[s]; }

  [[noreturn]] static void fail(const std::string& what);

 private:
  Origin _origin;
  std::array<std::uint64_t, SCALAR_COUNT> _scalars{};
  std::array<std::string_view, SECTION_COUNT> _sections{};
};

// A 64-bit checksum that finds damage, not tampering; fed in pieces, it gives what one call
// over their concatenation gives.
class Checksum {
 public:
  void update(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  void blocks(const char* p, std::size_t n);
  std::uint64_t _lane[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x5C2AD1AEA23F21C8ull, 0x61C8864E7A143578ull};
  char _block[32] = {};
  std::size_t _pending = 0;
  std::uint64_t _size = 0;
};
std::uint64_t checksum(std::string_view bytes);

}  // namespace local_dict::index_file
