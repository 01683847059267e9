/*
 * Lays an index out as one block of bytes, writes it into a private folder, and checks it when it
 * is read back. make_header gives each section its place and checksum, and both the in-memory
 * image and Folder::write follow that plan, so the two yield the same bytes. Folder keeps a
 * descriptor of its directory, and read and write resolve file names against it. Image accepts
 * bytes only after the header and then the sections pass their tests, and hands out views into
 * them without copying. The origin stored in the header lets a caller compare an index with the
 * present source files.
 */
#include "local_dictionary/index_file.h"

#include "common/errors.h"
#include "common/platform.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace local_dict::index_file {

namespace {

namespace fs = std::filesystem;

// Read back as another number on a machine of the other byte order.
constexpr std::uint32_t ORDER_MARK = 0x01020304;
// Section offsets are multiples of this, so arrays of 8-byte elements can be read in place.
constexpr std::size_t ALIGN = 8;

// The offset counts from the start of the file. The size leaves out the padding, but the checksum
// covers it.
struct SectionEntry {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t checksum;
};

// Written to the file byte for byte, so the order and width of the fields are the file's layout.
// The 4-byte fields come in pairs, which keeps the 8-byte ones aligned without gaps.
struct Header {
  char magic[8];
  std::uint32_t format;
  std::uint32_t byte_order;
  std::uint64_t file_size;
  Origin origin;
  std::uint64_t scalars[SCALAR_COUNT];
  std::uint32_t section_count;
  std::uint32_t header_size;
  SectionEntry sections[SECTION_COUNT];
  std::uint64_t header_checksum;  // of the bytes before it
};
// The first section starts right after the header, so a header of another size would misalign it
// and those that follow.
static_assert(sizeof(Header) % ALIGN == 0);

// Rounds up to a multiple of ALIGN: 13 gives 16, while 16 and 0 stay as they are. A size within 7
// of the 64-bit maximum wraps to 0, so sizes read from a file need a bound of their own.
std::uint64_t padded(std::uint64_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; }

// Stops before the checksum field itself, so the result is the same whether that field is still
// zero or already filled in.
std::uint64_t header_checksum(const Header& h) {
  return checksum(std::string_view(reinterpret_cast<const char*>(&h), offsetof(Header, header_checksum)));
}

Header make_header(const Origin& origin, const Contents& contents, std::string_view magic) {
  Header h{};  // no padding in it: every byte the checksum covers is set
  std::memcpy(h.magic, magic.data(), std::min(magic.size(), sizeof h.magic));
  h.format = FORMAT;
  h.byte_order = ORDER_MARK;
  h.origin = origin;
  for (std::uint32_t s = 0; s < SCALAR_COUNT; ++s) h.scalars[s] = contents.scalar(static_cast<Scalar>(s));
  h.section_count = SECTION_COUNT;
  h.header_size = sizeof(Header);
  // Sections follow one another with padding between: 13 bytes at offset 352 put the next section
  // at 368. An empty section takes no room and shares its offset with the next one.
  std::uint64_t at = sizeof(Header);
  static constexpr char ZEROS[ALIGN] = {};
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const std::string_view bytes = contents.section(static_cast<Section>(s));
    // The padding is checked too: every byte of the file is covered by a checksum.
    Checksum sum;
    sum.update(bytes);
    sum.update(std::string_view(ZEROS, padded(bytes.size()) - bytes.size()));
    h.sections[s] = {at, bytes.size(), sum.finish()};
    at += padded(bytes.size());
  }
  h.file_size = at;
  // Must come last, since it covers all the fields set above.
  h.header_checksum = header_checksum(h);
  return h;
}

// Copied rather than cast, because the bytes may lie at any address.
std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// r must be from 1 to 63: a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;

// Spreads each input bit over the word. Xor-shifts and multiplications by odd numbers can be
// undone, so two different inputs never give the same result.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P1;
  return h ^ (h >> 32);
}

// Returns the modification time in nanoseconds and sets size; both are 0 when the path is missing,
// unreadable or no regular file. A time of 5 s and 7 ns gives 5000000007.
std::int64_t mtime_ns(const std::string& path, std::uint64_t& size) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return size = 0, 0;
#ifndef _WIN32
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return size = 0, 0;
  size = static_cast<std::uint64_t>(st.st_size);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
#else
  size = fs::file_size(path, error);
  const auto time = fs::last_write_time(path, error);
  if (error) return size = 0, 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
#endif
}

}  // namespace

// Between calls fewer than 32 bytes wait in _block, which is why the split into pieces does not
// matter. After 40 bytes, one block is done and 8 wait; 30 more complete a second block with 24
// and leave 6.
void Checksum::update(std::string_view bytes) {
  // An empty view may have no data at all, and memcpy from null is undefined even for 0 bytes.
  if (bytes.empty()) return;
  _size += bytes.size();
  if (_pending > 0) {
    const std::size_t take = std::min(bytes.size(), sizeof _block - _pending);
    std::memcpy(_block + _pending, bytes.data(), take);
    _pending += take;
    bytes.remove_prefix(take);
    if (_pending < sizeof _block) return;
    blocks(_block, sizeof _block);
    _pending = 0;
  }
  const std::size_t whole = bytes.size() / sizeof _block * sizeof _block;
  blocks(bytes.data(), whole);
  bytes.remove_prefix(whole);
  std::memcpy(_block, bytes.data(), bytes.size());
  _pending = bytes.size();
}

// n must be a multiple of 32, as a shorter rest would be dropped unnoticed.
void Checksum::blocks(const char* p, std::size_t n) {
  // Four independent lanes keep the multiplier busy: the whole file is checked at every start.
  for (; n >= 32; p += 32, n -= 32)
    for (int i = 0; i < 4; ++i) _lane[i] = rotl(_lane[i] ^ (load64(p + 8 * i) * P2), 31) * P1;
}

// Changes no state, so more bytes may be added afterwards. Starting from the total size separates
// inputs that differ only in trailing zeros. The waiting bytes go in by eights, then singly: 13
// are one word and five bytes. What _block holds beyond _pending is stale and is not read.
std::uint64_t Checksum::finish() const {
  std::uint64_t h = _size;
  for (int i = 0; i < 4; ++i) h = rotl(h ^ mix(_lane[i]), 27) * P1;
  const char* p = _block;
  std::size_t n = _pending;
  for (; n >= 8; p += 8, n -= 8) h = rotl(h ^ mix(load64(p)), 27) * P1;
  for (; n > 0; ++p, --n) h = rotl(h ^ (static_cast<unsigned char>(*p) * P2), 11) * P1;
  return mix(h);
}

std::uint64_t checksum(std::string_view bytes) {
  Checksum c;
  c.update(bytes);
  return c.finish();
}

// An empty mecab_dir leaves its two fields at zero.
Origin origin_of(const std::string& edict_path, const std::string& mecab_dir) {
  Origin o;
  o.edict_mtime_ns = mtime_ns(edict_path, o.edict_size);
  if (!mecab_dir.empty()) o.mecab_mtime_ns = mtime_ns((fs::path(mecab_dir) / "sys.dic").string(), o.mecab_size);
  return o;
}

std::string image(const Origin& origin, const Contents& contents, std::string_view magic) {
  const Header h = make_header(origin, contents, magic);
  // Filled with zeros first, so the gaps between sections match the zero padding that make_header
  // put into the checksums.
  std::string out(h.file_size, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const std::string_view bytes = contents.section(static_cast<Section>(s));
    if (!bytes.empty()) std::memcpy(out.data() + h.sections[s].offset, bytes.data(), bytes.size());
  }
  return out;
}

namespace {

// The root folder "/" already ends in a slash and gets no second one.
std::string joined(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A folder only its owner, this user, may change.
bool private_folder(int fd) {
  struct stat st {};
  // 022 is the write bit of the group and of others: mode 0755 passes, 0775 does not. Asking the
  // open descriptor tests the very folder that will be used, not whatever its path names later.
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// One write may take only part of the bytes, so it goes on from where the last one ended. With n
// at 0 nothing is called and p may be null, as for an empty section.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

std::unique_ptr<Folder> Folder::open(const std::string& given) {
  // A trailing slash would make the system follow a link despite O_NOFOLLOW, so it is cut off
  // before the open.
  std::string dir = given;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return nullptr;
  std::error_code error;
  const fs::path path(dir);
  // Parents as the user's umask makes them; the folder itself private.
  if (path.has_parent_path() && path.parent_path() != path) fs::create_directories(path.parent_path(), error);
  // A failure to make the parents shows up here, as mkdir then fails too. A name that already
  // exists is let through, and the open and private_folder decide about it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
  // O_NOFOLLOW: a link in the folder's place is refused, not followed.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!private_folder(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Folder>(new Folder(fd, dir));
}

Folder::~Folder() { ::close(_fd); }

std::unique_ptr<big_memory::FileBytes> Folder::read(const std::string& name, std::size_t limit) const {
  const std::string path = joined(_path, name);
  // O_NONBLOCK: a FIFO in the file's place would block the open; it is refused by its type.
  const int fd = ::openat(_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  struct stat st {};
  // The tests run on the opened file, so it cannot be exchanged between test and use. Each refusal
  // here is reported as EPERM.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    throw std::system_error(EPERM, std::generic_category(), path);
  }
  try {
    auto bytes = std::make_unique<big_memory::FileBytes>(fd, path, limit, big_memory::FileBytes::Hold::SHARE);
    ::close(fd);
    return bytes;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Temporary files of writers that ended before their rename: "<name>.tmp-<pid>-..." of a
// process that no longer runs.
void Folder::remove_leftovers(const std::string& name) const {
  std::error_code error;
  const std::string stem = name + ".tmp-";
  // An error ends the clean-up quietly; the write that follows does not depend on it.
  for (fs::directory_iterator it(_path, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.rfind(stem, 0) != 0) continue;
    const std::string rest = file.substr(stem.size());
    long long pid = 0;
    // Parsing stops at the first character that is no digit: "1234-0-55" gives 1234. A name
    // without a number there is left alone.
    const auto [at, bad] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (bad != std::errc() || at == rest.data() || platform::process_running(pid)) continue;
    ::unlinkat(_fd, file.c_str(), 0);
  }
}

bool Folder::write(const std::string& name, const Origin& origin, const Contents& contents,
                   std::string_view magic, const std::function<bool()>& stopped) const {
  // Calling an empty std::function throws, so it is tested first.
  const auto stop = [&stopped] { return stopped && stopped(); };
  // Shared by all threads of the process, so two writers in it get different names.
  static std::atomic<unsigned> serial{0};
  remove_leftovers(name);
  const long long pid = ::getpid();
  // A name of its own for each writer: two programs starting together each write their own
  // file and the last rename wins, with a whole file either way.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string temp = name + ".tmp-" + std::to_string(pid) + "-" + std::to_string(serial++) + "-" +
                           std::to_string(static_cast<unsigned long long>(now) % 1000000007ull);
  if (stop()) return false;
  // O_EXCL | O_NOFOLLOW: never a file or a link that someone put there first.
  const int fd = ::openat(_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Reads through all the sections for their checksums before the first byte is written.
  const Header h = make_header(origin, contents, magic);
  bool ok = write_all(fd, reinterpret_cast<const char*>(&h), sizeof h);
  static constexpr char ZEROS[ALIGN] = {};
  for (std::uint32_t s = 0; ok && s < SECTION_COUNT; ++s) {
    const std::string_view bytes = contents.section(static_cast<Section>(s));
    ok = !stop() && write_all(fd, bytes.data(), bytes.size()) &&
         write_all(fd, ZEROS, padded(bytes.size()) - bytes.size());
  }
  // Not synced to disk: a file cut short by a crash fails its checksums and is built again.
  ok = ::close(fd) == 0 && ok && !stop();
  // Reached only with a complete, closed file. The rename stays within one folder and replaces an
  // older index in a single step.
  if (ok) ok = ::renameat(_fd, temp.c_str(), _fd, name.c_str()) == 0;
  if (!ok) ::unlinkat(_fd, temp.c_str(), 0);
  return ok;
}

// Leaves sizes and offsets as they are, so Image still refuses wrong ones. An image shorter than a
// header is not touched.
void seal(std::string& image) {
  if (image.size() < sizeof(Header)) return;
  Header h;
  std::memcpy(&h, image.data(), sizeof h);
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const SectionEntry& e = h.sections[s];
    if (e.offset <= image.size() && padded(e.size) <= image.size() - e.offset)
      h.sections[s].checksum = checksum(std::string_view(image).substr(e.offset, padded(e.size)));
  }
  // After the loop, because the header checksum covers the section checksums.
  h.header_checksum = header_checksum(h);
  std::memcpy(image.data(), &h, sizeof h);
}

void Image::fail(const std::string& what) { throw VelmoriError(ERROR_KIND, what); }

Image::Image(std::string_view bytes, std::string_view magic) {
  if (bytes.size() < sizeof(Header)) fail("shorter than its header");
  // section() casts these bytes to element types in place, which needs an aligned start as well as
  // aligned offsets.
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % ALIGN != 0) fail("not aligned in memory");
  Header h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (magic.size() != sizeof h.magic || std::memcmp(h.magic, magic.data(), sizeof h.magic) != 0)
    fail("not an index file");
  // Tested before the checksum, so an index of another layout is reported as such and not as
  // damaged.
  if (h.format != FORMAT || h.byte_order != ORDER_MARK || h.section_count != SECTION_COUNT ||
      h.header_size != sizeof(Header))
    fail("an index of another format");
  if (h.header_checksum != header_checksum(h)) fail("a damaged header");
  if (h.file_size != bytes.size()) fail("cut short or too long");
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const SectionEntry& e = h.sections[s];
    // The order matters: the offset is bounded before it is subtracted, and the plain size before
    // it is padded, as a huge size would wrap to 0 in padded() and pass the last test.
    if (e.offset < sizeof(Header) || e.offset % ALIGN != 0 || e.offset > bytes.size() ||
        e.size > bytes.size() - e.offset || padded(e.size) > bytes.size() - e.offset)
      fail("a section outside the file");
    if (checksum(bytes.substr(e.offset, padded(e.size))) != e.checksum) fail("a damaged section");
    // The view leaves out the padding, so section() can derive the element count from its length.
    _sections[s] = bytes.substr(e.offset, e.size);
  }
  _origin = h.origin;
  for (std::uint32_t s = 0; s < SCALAR_COUNT; ++s) _scalars[s] = h.scalars[s];
}

}  // namespace local_dict::index_file
