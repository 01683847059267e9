#include "kanji/kanji_dictionary.h"

#include "common/errors.h"
#include "common/text.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

const char* const KIND = "KanjiError";

[[noreturn]] void fail(const std::string& message) { throw VelmoriError(KIND, message); }

void init_libxml() {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
}

// The first error the reader reports; nothing goes to stderr.
void keep_first_error(void* into, xmlErrorPtr error) {
  auto* message = static_cast<std::string*>(into);
  if (!message->empty() || error == nullptr || error->message == nullptr) return;
  *message = text::trim(error->message);
  if (error->line > 0) *message += " (line " + std::to_string(error->line) + ")";
}

void ignore(void*, const char*, ...) {}

// Errors met while the reader opens its input (a broken gzip stream) go to libxml2's
// generic handler, which prints them; this thread's handler is silent meanwhile.
struct QuietErrors {
  xmlGenericErrorFunc old_func = xmlGenericError;
  void* old_context = xmlGenericErrorContext;
  QuietErrors() { xmlSetGenericErrorFunc(nullptr, ignore); }
  ~QuietErrors() { xmlSetGenericErrorFunc(old_context, old_func); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

struct Owned {
  xmlChar* p;
  explicit Owned(xmlChar* text) : p(text) {}
  ~Owned() { xmlFree(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  std::string_view view() const { return p ? std::string_view(reinterpret_cast<const char*>(p)) : std::string_view(); }
};

// A whole number in [1, limit], else 0.
unsigned small_number(std::string_view digits, unsigned limit) {
  const std::string trimmed = text::trim(digits);
  unsigned value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [at, error] = std::from_chars(trimmed.data(), end, value);
  if (error != std::errc() || at != end || value > limit) return 0;
  return value;
}

// The fields of the <character> being read.
struct Pending {
  std::string literal;
  std::vector<std::string> on, kun, meanings;
  unsigned strokes = 0, grade = 0, frequency = 0, jlpt = 0, radical = 0;
  bool strokes_seen = false;

  void clear() { *this = Pending(); }
};

void add_once(std::vector<std::string>& list, std::string item) {
  // Several reading groups may repeat a reading.
  if (item.empty() || std::find(list.begin(), list.end(), item) != list.end()) return;
  list.push_back(std::move(item));
}

class Builder {
 public:
  void finish(Pending& k) {
    std::size_t pos = 0;
    const char32_t code = text::next_code_point(k.literal, pos);
    // A literal must be one whole code point; anything else cannot be looked up.
    if (k.literal.empty() || pos != k.literal.size() || code == 0xFFFD) return;
    constexpr std::size_t most = std::numeric_limits<std::uint16_t>::max();
    if (k.on.size() > most || k.kun.size() > most || k.meanings.size() > most) return;
    KanjiDictionary::Record r;
    r.code = code;
    if (_texts.size() > std::numeric_limits<std::uint32_t>::max()) fail("file too large");
    r.text = static_cast<std::uint32_t>(_texts.size());
    r.on = static_cast<std::uint16_t>(k.on.size());
    r.kun = static_cast<std::uint16_t>(k.kun.size());
    r.meanings = static_cast<std::uint16_t>(k.meanings.size());
    r.frequency = static_cast<std::uint16_t>(k.frequency);
    r.strokes = static_cast<std::uint8_t>(k.strokes);
    r.grade = static_cast<std::uint8_t>(k.grade);
    r.jlpt = static_cast<std::uint8_t>(k.jlpt);
    r.radical = static_cast<std::uint8_t>(k.radical);
    put(k.literal);
    for (const auto* list : {&k.on, &k.kun, &k.meanings})
      for (const std::string& item : *list) put(item);
    records.push_back(r);
  }

  std::vector<KanjiDictionary::Record> records;
  std::string _texts;

 private:
  void put(const std::string& s) {
    // XML text holds no NUL, so it ends each text.
    _texts += s;
    _texts += '\0';
  }
};

class Walk {
 public:
  explicit Walk(xmlTextReaderPtr reader) : _r(reader) {
    xmlTextReaderSetStructuredErrorHandler(_r, keep_first_error, &_error);
    const auto intern = [this](const char* name) { return xmlTextReaderConstString(_r, BAD_CAST name); };
    _character = intern("character");
    _literal = intern("literal");
    _grade = intern("grade");
    _stroke_count = intern("stroke_count");
    _freq = intern("freq");
    _jlpt = intern("jlpt");
    _rad_value = intern("rad_value");
    _reading = intern("reading");
    _meaning = intern("meaning");
    _codepoint = intern("codepoint");
    _dic_number = intern("dic_number");
    _query_code = intern("query_code");
    _nanori = intern("nanori");
  }

  std::shared_ptr<const KanjiDictionary> run() {
    Pending k;
    bool inside = false;
    bool skip = false;
    int status = 0;
    while ((status = skip ? xmlTextReaderNext(_r) : xmlTextReaderRead(_r)) == 1) {
      skip = false;
      const int type = xmlTextReaderNodeType(_r);
      const xmlChar* name = xmlTextReaderConstLocalName(_r);
      if (type == XML_READER_TYPE_END_ELEMENT) {
        if (name == _character && inside) {
          _built.finish(k);
          inside = false;
        }
        continue;
      }
      if (type != XML_READER_TYPE_ELEMENT) continue;
      if (name == _character) {
        k.clear();
        inside = !xmlTextReaderIsEmptyElement(_r);
        continue;
      }
      if (!inside) continue;
      if (name == _codepoint || name == _dic_number || name == _query_code || name == _nanori) {
        skip = true;  // nothing of these is shown
      } else if (name == _literal) {
        k.literal = text_content();
      } else if (name == _stroke_count) {
        if (!k.strokes_seen) k.strokes = small_number(content().view(), 255);
        k.strokes_seen = true;
      } else if (name == _grade) {
        k.grade = small_number(content().view(), 255);
      } else if (name == _freq) {
        k.frequency = small_number(content().view(), 65535);
      } else if (name == _jlpt) {
        k.jlpt = small_number(content().view(), 255);
      } else if (name == _rad_value) {
        if (attribute("rad_type") == "classical") k.radical = small_number(content().view(), 255);
      } else if (name == _reading) {
        const Owned type_name(xmlTextReaderGetAttribute(_r, BAD_CAST "r_type"));
        if (type_name.view() == "ja_on") add_once(k.on, text_content());
        if (type_name.view() == "ja_kun") add_once(k.kun, text_content());
      } else if (name == _meaning) {
        if (!xmlTextReaderMoveToAttribute(_r, BAD_CAST "m_lang")) add_once(k.meanings, text_content());
        xmlTextReaderMoveToElement(_r);
      }
    }
    if (status != 0) fail(_error.empty() ? std::string("not well-formed") : _error);
    if (_built.records.empty()) fail("no kanji");
    auto& records = _built.records;
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    // The first of a repeated kanji stands.
    records.erase(std::unique(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.code == b.code; }),
                  records.end());
    records.shrink_to_fit();
    _built._texts.shrink_to_fit();
    return std::make_shared<const KanjiDictionary>(std::move(records), std::move(_built._texts));
  }

 private:
  Owned content() { return Owned(xmlTextReaderReadString(_r)); }
  // libxml2 lets a malformed sequence through inside CDATA.
  std::string text_content() { return text::trim(text::sanitize_utf8(content().view())); }
  std::string attribute(const char* name) {
    const Owned value(xmlTextReaderGetAttribute(_r, BAD_CAST name));
    return std::string(value.view());
  }

  xmlTextReaderPtr _r;
  std::string _error;
  Builder _built;
  const xmlChar *_character, *_literal, *_grade, *_stroke_count, *_freq, *_jlpt, *_rad_value, *_reading, *_meaning,
      *_codepoint, *_dic_number, *_query_code, *_nanori;
};

// No network, no external entities; the file's own DTD gives no defaults we need.
constexpr int OPTIONS = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::shared_ptr<const KanjiDictionary> read_all(xmlTextReaderPtr reader, const std::string& what) {
  if (reader == nullptr) fail("cannot read " + what);
  struct Free {
    xmlTextReaderPtr r;
    ~Free() { xmlFreeTextReader(r); }
  } guard{reader};
  return Walk(reader).run();
}

}  // namespace

KanjiDictionary::KanjiDictionary(std::vector<Record> records, std::string texts)
    : _records(std::move(records)), _texts(std::move(texts)) {}

namespace {

// KANJIDIC2 is 15 MB of text: a file that holds more is no KANJIDIC2 (a gzip bomb makes
// gigabytes of a few megabytes).
constexpr std::size_t MAX_TEXT = std::size_t{64} << 20;

// Whether libxml2 takes the bytes as characters: UTF-8 of characters XML allows. A line that
// is left out must not hide what would make libxml2 refuse the file.
bool xml_characters(std::string_view line) {
  if (!text::is_valid_utf8(line)) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF.
    if (c == 0xEF && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(line[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

// Whether a line of the file is one whole element of a kind this program never reads
// (dictionary references, query codes, code points, variants, Chinese, Korean and Vietnamese
// readings, meanings in other languages, nanori): more than half of KANJIDIC2's bytes. Only
// whole elements are left out, so what remains is as well-formed as the file.
bool unused(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  line.remove_prefix(start);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  static const std::pair<std::string_view, std::string_view> ELEMENTS[] = {
      {"<dic_ref ", "</dic_ref>"},   {"<q_code ", "</q_code>"},   {"<cp_value ", "</cp_value>"},
      {"<variant ", "</variant>"},   {"<rad_name>", "</rad_name>"}, {"<nanori>", "</nanori>"},
      {"<meaning m_lang=", "</meaning>"},
      {"<reading r_type=\"pinyin\"", "</reading>"},   {"<reading r_type=\"korean_r\"", "</reading>"},
      {"<reading r_type=\"korean_h\"", "</reading>"}, {"<reading r_type=\"vietnam\"", "</reading>"},
  };
  for (const auto& [open, close] : ELEMENTS)
    if (line.starts_with(open) && line.ends_with(close) && line.find('<', open.size()) == line.size() - close.size())
      return xml_characters(line);
  return false;
}

// The file's text for the reader, in memory straight from the system: a buffer of several
// megabytes from the heap would stay with the process after the load (glibc keeps freed
// blocks of that size), where this one goes back whole.
class TextBuffer {
 public:
  // Room for `expected` bytes; pages never written are never made resident.
  explicit TextBuffer(std::size_t expected) { grow(std::max<std::size_t>(expected, 1 << 20)); }
  ~TextBuffer() { release(); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void append(std::string_view bytes) {
    if (_size + bytes.size() > _capacity) grow(std::max(_capacity * 2, _size + bytes.size() + (std::size_t{1} << 22)));
    std::memcpy(_data + _size, bytes.data(), bytes.size());
    _size += bytes.size();
  }
  std::string_view view() const { return {_data, _size}; }

 private:
  void grow(std::size_t capacity) {
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (_size > 0) std::memcpy(p, _data, _size);
    release();
    _data = static_cast<char*>(p);
    _capacity = capacity;
  }
  void release() {
    if (_data != nullptr) munmap(_data, _capacity);
    _data = nullptr;
  }

  char* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

// The size of the file's text: a gzip file gives it in its last four bytes (modulo 2^32).
std::size_t text_size(int fd, std::size_t file_size) {
  unsigned char head[2] = {}, tail[4] = {};
  if (file_size >= 6 && ::pread(fd, head, 2, 0) == 2 && head[0] == 0x1f && head[1] == 0x8b &&
      ::pread(fd, tail, 4, static_cast<off_t>(file_size - 4)) == 4)
    return tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<std::size_t>(tail[3]) << 24);
  return file_size;
}

// The file's text, gzip undone, without the unused lines.
void read_text(int fd, const std::string& path, TextBuffer& text) {
  // The reader's own descriptor: gzclose closes it.
  const int own = ::dup(fd);
  gzFile file = own < 0 ? nullptr : gzdopen(own, "rb");
  if (file == nullptr) {
    if (own >= 0) ::close(own);
    fail(path + ": " + std::strerror(errno != 0 ? errno : EIO));
  }
  gzbuffer(file, 1 << 17);
  std::string line;
  char chunk[1 << 16];
  int n = 0;
  std::size_t total = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) {
    total += static_cast<std::size_t>(n);
    if (total > MAX_TEXT) {
      gzclose(file);
      fail(path + ": larger than any KANJIDIC2");
    }
    std::string_view bytes(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
      const std::string_view piece = bytes.substr(0, end + 1);
      bytes.remove_prefix(end + 1);
      if (line.empty()) {
        if (!unused(piece)) text.append(piece);
      } else {
        line.append(piece);
        if (!unused(line)) text.append(line);
        line.clear();
      }
    }
    line.append(bytes);
  }
  int code = Z_OK;
  const char* error = gzerror(file, &code);
  const std::string message = error != nullptr ? error : "";
  gzclose(file);
  if (n < 0) fail(path + ": " + (code == Z_ERRNO ? std::strerror(errno) : message));
  // zlib gives what it could inflate of a stream cut short, and says so only here.
  if (code == Z_BUF_ERROR) fail(path + ": cut short");
  text.append(line);
}

}  // namespace

std::shared_ptr<const KanjiDictionary> KanjiDictionary::load(const std::string& path) {
  init_libxml();
  // Without blocking on a FIFO put in the file's place; anything but a file is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(path + ": " + std::strerror(errno));
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closing{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(path + ": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) fail(path + ": is a folder");
  if (!S_ISREG(info.st_mode)) fail(path + ": not a file");
  const std::size_t expected = text_size(fd, static_cast<std::size_t>(info.st_size));
  if (expected > MAX_TEXT) fail(path + ": larger than any KANJIDIC2");
  TextBuffer text(expected);
  read_text(fd, path, text);
  const std::string_view xml = text.view();
  if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail(path + ": file too large");
  const QuietErrors quiet;
  return read_all(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), path.c_str(), nullptr, OPTIONS), path);
}

std::shared_ptr<const KanjiDictionary> KanjiDictionary::from_bytes(std::string_view xml) {
  init_libxml();
  if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail("file too large");
  const QuietErrors quiet;
  return read_all(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, OPTIONS), "memory");
}

std::optional<Kanji> KanjiDictionary::find(char32_t code_point) const {
  const auto it = std::lower_bound(_records.begin(), _records.end(), code_point,
                                   [](const Record& r, char32_t c) { return r.code < c; });
  if (it == _records.end() || it->code != code_point) return std::nullopt;
  std::size_t at = it->text;
  const auto next = [&] {
    const std::size_t end = _texts.find('\0', at);
    std::string s = _texts.substr(at, end - at);
    at = end + 1;
    return s;
  };
  Kanji k;
  k.literal = next();
  for (int i = 0; i < it->on; ++i) k.on.push_back(next());
  for (int i = 0; i < it->kun; ++i) k.kun.push_back(next());
  for (int i = 0; i < it->meanings; ++i) k.meanings.push_back(next());
  k.strokes = it->strokes;
  k.grade = it->grade;
  k.frequency = it->frequency;
  k.jlpt = it->jlpt;
  k.radical = it->radical;
  return k;
}

std::vector<char32_t> KanjiDictionary::code_points() const {
  std::vector<char32_t> out;
  out.reserve(_records.size());
  for (const Record& r : _records) out.push_back(r.code);
  return out;
}

bool is_kanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) ||    // Extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||    // Unified Ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||    // Compatibility Ideographs
         (c >= 0x20000 && c <= 0x3134F);    // Extensions B to G
}

std::optional<char32_t> single_kanji(std::string_view s) {
  std::size_t pos = 0;
  if (s.empty()) return std::nullopt;
  const char32_t c = text::next_code_point(s, pos);
  if (pos != s.size() || !is_kanji(c)) return std::nullopt;
  return c;
}
