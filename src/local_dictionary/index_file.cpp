#include "local_dictionary/index_file.h"

#include "common/errors.h"
#include "common/platform.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace local_dict::index_file {

namespace {

namespace fs = std::filesystem;

constexpr char MAGIC[8] = {'V', 'E', 'L', 'M', 'I', 'D', 'X', '\n'};
// Read back as another number on a machine of the other byte order.
constexpr std::uint32_t ORDER_MARK = 0x01020304;
constexpr std::size_t ALIGN = 8;

struct SectionEntry {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t checksum;
};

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
static_assert(sizeof(Header) % ALIGN == 0);

std::uint64_t padded(std::uint64_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; }

std::uint64_t header_checksum(const Header& h) {
  return checksum(std::string_view(reinterpret_cast<const char*>(&h), offsetof(Header, header_checksum)));
}

Header make_header(const Origin& origin, const Contents& contents) {
  Header h{};  // no padding in it: every byte the checksum covers is set
  std::memcpy(h.magic, MAGIC, sizeof MAGIC);
  h.format = FORMAT;
  h.byte_order = ORDER_MARK;
  h.origin = origin;
  for (std::uint32_t s = 0; s < SCALAR_COUNT; ++s) h.scalars[s] = contents.scalar(static_cast<Scalar>(s));
  h.section_count = SECTION_COUNT;
  h.header_size = sizeof(Header);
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
  h.header_checksum = header_checksum(h);
  return h;
}

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P1;
  return h ^ (h >> 32);
}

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

void Checksum::update(std::string_view bytes) {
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

void Checksum::blocks(const char* p, std::size_t n) {
  // Four independent lanes keep the multiplier busy: the whole file is checked at every start.
  for (; n >= 32; p += 32, n -= 32)
    for (int i = 0; i < 4; ++i) _lane[i] = rotl(_lane[i] ^ (load64(p + 8 * i) * P2), 31) * P1;
}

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

Origin origin_of(const std::string& edict_path, const std::string& mecab_dir) {
  Origin o;
  o.edict_mtime_ns = mtime_ns(edict_path, o.edict_size);
  if (!mecab_dir.empty()) o.mecab_mtime_ns = mtime_ns((fs::path(mecab_dir) / "sys.dic").string(), o.mecab_size);
  return o;
}

std::string image(const Origin& origin, const Contents& contents) {
  const Header h = make_header(origin, contents);
  std::string out(h.file_size, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const std::string_view bytes = contents.section(static_cast<Section>(s));
    if (!bytes.empty()) std::memcpy(out.data() + h.sections[s].offset, bytes.data(), bytes.size());
  }
  return out;
}

namespace {

// Temporary files of writers that ended before their rename: "<name>.tmp-<pid>-..." of a
// process that no longer runs.
void remove_leftovers(const fs::path& target) {
  std::error_code error;
  const std::string stem = target.filename().string() + ".tmp-";
  for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(stem, 0) != 0) continue;
    const std::string rest = name.substr(stem.size());
    long long pid = 0;
    const auto [at, bad] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (bad != std::errc() || at == rest.data() || platform::process_running(pid)) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace

bool write(const std::string& path, const Origin& origin, const Contents& contents,
           const std::function<bool()>& stopped) {
  const auto stop = [&stopped] { return stopped && stopped(); };
  static std::atomic<unsigned> serial{0};
  std::error_code error;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  if (error) return false;
  if (target.has_parent_path()) remove_leftovers(target);
#ifndef _WIN32
  const long long pid = ::getpid();
#else
  const long long pid = 0;
#endif
  // A name of its own for each writer: two programs starting together each write their own
  // file and the last rename wins, with a whole file either way.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string temp = path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(serial++) + "-" +
                           std::to_string(static_cast<unsigned long long>(now) % 1000000007ull);
  if (stop()) return false;
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const Header h = make_header(origin, contents);
  bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
  static constexpr char ZEROS[ALIGN] = {};
  for (std::uint32_t s = 0; ok && s < SECTION_COUNT; ++s) {
    ok = !stop();
    const std::string_view bytes = contents.section(static_cast<Section>(s));
    ok = ok && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    const std::size_t pad = padded(bytes.size()) - bytes.size();
    ok = ok && (pad == 0 || std::fwrite(ZEROS, 1, pad, f) == pad);
  }
  // Not synced to disk: a file cut short by a crash fails its checksums and is built again.
  ok = std::fclose(f) == 0 && ok && !stop();
  if (ok) fs::rename(temp, target, error);
  if (!ok || error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
}

void seal(std::string& image) {
  if (image.size() < sizeof(Header)) return;
  Header h;
  std::memcpy(&h, image.data(), sizeof h);
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const SectionEntry& e = h.sections[s];
    if (e.offset <= image.size() && padded(e.size) <= image.size() - e.offset)
      h.sections[s].checksum = checksum(std::string_view(image).substr(e.offset, padded(e.size)));
  }
  h.header_checksum = header_checksum(h);
  std::memcpy(image.data(), &h, sizeof h);
}

void Image::fail(const std::string& what) { throw VelmoriError(ERROR_KIND, what); }

Image::Image(std::string_view bytes) {
  if (bytes.size() < sizeof(Header)) fail("shorter than its header");
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % ALIGN != 0) fail("not aligned in memory");
  Header h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0) fail("not an index file");
  if (h.format != FORMAT || h.byte_order != ORDER_MARK || h.section_count != SECTION_COUNT ||
      h.header_size != sizeof(Header))
    fail("an index of another format");
  if (h.header_checksum != header_checksum(h)) fail("a damaged header");
  if (h.file_size != bytes.size()) fail("cut short or too long");
  for (std::uint32_t s = 0; s < SECTION_COUNT; ++s) {
    const SectionEntry& e = h.sections[s];
    if (e.offset < sizeof(Header) || e.offset % ALIGN != 0 || e.offset > bytes.size() ||
        e.size > bytes.size() - e.offset || padded(e.size) > bytes.size() - e.offset)
      fail("a section outside the file");
    if (checksum(bytes.substr(e.offset, padded(e.size))) != e.checksum) fail("a damaged section");
    _sections[s] = bytes.substr(e.offset, e.size);
  }
  _origin = h.origin;
  for (std::uint32_t s = 0; s < SCALAR_COUNT; ++s) _scalars[s] = h.scalars[s];
}

}  // namespace local_dict::index_file
