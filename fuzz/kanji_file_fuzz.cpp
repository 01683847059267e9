// KANJIDIC2 loaded from a file as the program reads it: gzip (or plain text), the line filter
// that leaves out elements never read, then libxml2. The file gzipped and the same text plain
// must give the same answer; every kanji comes back whole.
//
// Input: the file, any bytes (gzip or not).
#include "common/errors.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "kanji/kanji_dictionary.h"

#include <zlib.h>

#include <string>

namespace {

std::shared_ptr<const KanjiDictionary> load(const std::string& path, std::string& error) {
  try {
    return KanjiDictionary::load(path);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "KanjiError");
    error = e.what();
    return nullptr;
  }
}

// The bytes gzipped, when they are not gzip already.
std::string gzip(std::string_view bytes) {
  std::string out(compressBound(static_cast<uLong>(bytes.size())) + 64, '\0');
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

void check(const KanjiDictionary& kanji) {
  const std::vector<char32_t> codes = kanji.code_points();
  FUZZ_CHECK(!codes.empty());
  for (const char32_t c : codes) {
    const auto k = kanji.find(c);
    FUZZ_CHECK(k.has_value());
    for (const auto* list : {&k->on, &k->kun, &k->meanings})
      for (const std::string& t : *list) FUZZ_CHECK(!t.empty() && text::is_valid_utf8(t));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  static const std::string path = fuzz::scratch_path("kanjidic2.xml.gz");
  FUZZ_CHECK(fuzz::write_whole(path, file));
  std::string error;
  const auto read = load(path, error);
  if (read) check(*read);
  const bool is_gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  if (is_gzip) return 0;
  // The same text gzipped: the gzip layer changes nothing.
  const std::string packed = gzip(file);
  if (packed.empty()) return 0;
  FUZZ_CHECK(fuzz::write_whole(path, packed));
  std::string packed_error;
  const auto unpacked = load(path, packed_error);
  FUZZ_CHECK((read == nullptr) == (unpacked == nullptr));
  if (read && unpacked) FUZZ_CHECK(read->code_points() == unpacked->code_points());
  return 0;
}
