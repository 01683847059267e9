/*
 * Checks that KANJIDIC2 text, plain or gzipped, becomes the right Kanji records and that bad input
 * is refused with an error. Most tests write bytes into a TempDir and hand the path to
 * KanjiDictionary::load, whose line filter drops text before libxml2 parses it.
 * KanjiDictionary::from_bytes takes the text whole, so it serves as the reference: expect_same
 * compares the two kanji by kanji. The KanjiSource tests cover the same load run in the
 * background, where a callback tells the test when the result may be read.
 */
#include "common/errors.h"
#include "common/text.h"
#include "kanji/kanji_dictionary.h"
#include "kanji/kanji_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The macro has to be a string literal, because adjacent literals are joined at compile time.
const std::string FIXTURE = VELMORI_FIXTURES_DIR "/kanjidic2_excerpt.xml";

// A file that cannot be opened gives an empty string rather than an error, so a missing fixture
// shows up later, in the checks of the test that used it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The folder is named by process id, so two of these alive at once in one process would share it,
// and the first destroyed would delete the other's files. Keep one per test.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("velmori-kanji-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const std::string& name, std::string_view bytes) const {
    const std::string p = (path / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned to be read. A string_view is written by its length, which keeps NUL
    // bytes.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// value() throws when the text is not exactly one kanji, so a mistyped test character ends the
// test instead of looking up something else.
char32_t cp(std::string_view utf8) { return single_kanji(utf8).value(); }

TEST(KanjiDictionary, ReadsEveryFieldOfEachKanji) {
  const auto d = KanjiDictionary::load(FIXTURE);
  EXPECT_EQ(d->size(), 6u);
  // Fields are filled by position: literal, on readings, kun readings, meanings, then the numbers,
  // starting with the stroke count. Reordering the integers in Kanji would still compile but shift
  // these values.
  const Kanji inu{"犬", {"ケン"}, {"いぬ", "いぬ-"}, {"dog"}, 4, 1, 1326, 3, 94};
  // Both reading groups, in order, a repeated reading once; nanori and other languages left out.
  const Kanji taberu{"食", {"ショク", "ジキ"}, {"く.う", "た.べる", "は.む"}, {"eat", "food"}, 9, 2, 328, 4, 184};
  // A 0 among the numbers means the file gives no value.
  const Kanji kou{"丂", {"コウ"}, {"さまた.げられる"},
                  {"obstruction of breath (qi) as it seeks release", "variant of other characters"}, 2, 0, 0, 0, 1};
  // XML does not allow a bare ampersand, so this meaning also checks that the escaped form is
  // decoded.
  const Kanji au{"逢", {"ホウ"}, {"あ.う"}, {"meeting", "tryst & date"}, 10, 9, 2116, 0, 162};
  const Kanji shikaru{"𠮟", {"シツ"}, {"しか.る"}, {"scold"}, 5, 8, 0, 0, 30};
  // A kanji with no readings and no meanings is still an entry and counts towards the size of 6.
  const Kanji shime{"乄", {}, {}, {}, 2, 0, 0, 0, 4};
  for (const Kanji& want : {inu, taberu, kou, au, shikaru, shime}) {
    SCOPED_TRACE(want.literal);
    EXPECT_EQ(d->find(cp(want.literal)), want);
  }
  EXPECT_EQ(d->find(cp("猫")), std::nullopt);
  // Passed as a code point directly, since cp() would throw for a letter that is not a kanji.
  EXPECT_EQ(d->find(U'a'), std::nullopt);
}

TEST(KanjiDictionary, ReadsTheFileGzipped) {
  TempDir dir;
  const std::string path = (dir.path / "kanjidic2.xml.gz").string();
  const std::string xml = read_file(FIXTURE);
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, xml.data(), static_cast<unsigned>(xml.size())), static_cast<int>(xml.size()));
  // gzclose writes the remaining data and the gzip trailer, so it has to succeed before the file
  // is loaded.
  ASSERT_EQ(gzclose(out), Z_OK);
  const auto d = KanjiDictionary::load(path);
  EXPECT_EQ(d->size(), 6u);
  EXPECT_EQ(d->find(cp("犬"))->meanings, std::vector<std::string>{"dog"});
}

// Every kanji with every field: what the program reads of a file, against what the reader
// makes of the same bytes whole.
void expect_same(const KanjiDictionary& read, const KanjiDictionary& whole) {
  // A failed ASSERT here leaves this helper, not the calling test. It comes first because the loop
  // below walks one list only and would miss extra kanji in the other.
  ASSERT_EQ(read.code_points(), whole.code_points());
  for (char32_t c : whole.code_points()) EXPECT_EQ(read.find(c), whole.find(c)) << static_cast<std::uint32_t>(c);
}

TEST(KanjiDictionary, LeavingOutUnreadLinesChangesNothing) {
  TempDir dir;
  expect_same(*KanjiDictionary::load(FIXTURE), *KanjiDictionary::from_bytes(read_file(FIXTURE)));
  // Lines that look like left-out elements but are not one whole element each, line breaks
  // of Windows, and a last line without its break.
  const std::string tricky =
      "<kanjidic2>\r\n<character>\r\n<literal>犬</literal>\r\n"
      "<meaning m_lang=\"fr\">chien\r\n</meaning>\r\n"
      "<meaning>dog</meaning>\r\n"
      "  <meaning m_lang=\"es\">perro</meaning>   \r\n"
      "<reading r_type=\"pinyin\">quan3</reading><reading r_type=\"ja_on\">ケン</reading>\r\n"
      "<reading r_type=\"ja_kun\">いぬ</reading>\r\n"
      "<dic_ref dr_type=\"nelson_c\">2</dic_ref>\r\n"
      "<rad_name>いぬ</rad_name><stroke_count>4</stroke_count>\r\n"
      "</character>\r\n</kanjidic2>";
  const auto read = KanjiDictionary::load(dir.file("tricky.xml", tricky));
  expect_same(*read, *KanjiDictionary::from_bytes(tricky));
  // ケン shares its line with a pinyin reading, so dropping that line for its first element would
  // lose it.
  EXPECT_EQ(read->find(U'犬')->on, std::vector<std::string>{"ケン"});
  // The count stands behind a rad_name on the same line; were the line left out, this would be 0.
  EXPECT_EQ(read->find(U'犬')->strokes, 4);
}

TEST(KanjiDictionary, DebiansKanjidicReadsAsItsWholeText) {
  if (!fs::exists(KanjiDictionary::KANJIDIC_PATH)) GTEST_SKIP() << "kanjidic-xml is not installed";
  gzFile in = gzopen(KanjiDictionary::KANJIDIC_PATH, "rb");
  ASSERT_NE(in, nullptr);
  std::string xml;
  char chunk[1 << 16];
  // gzread returns 0 at the end and a negative number on an error, and both end the loop.
  for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) xml.append(chunk, static_cast<std::size_t>(n));
  gzclose(in);
  expect_same(*KanjiDictionary::load(), *KanjiDictionary::from_bytes(xml));
}

TEST(KanjiDictionary, FailsOnAFileThatCannotBeRead) {
  TempDir dir;
  const std::string xml = read_file(FIXTURE);
  // If the marker comment ever leaves the fixture, find gives npos, substr returns the whole text,
  // and the "cut short" case fails by loading.
  const std::string cut = xml.substr(0, xml.find("<!-- Beyond"));
  // The "binary" case passes its length because the NUL inside would otherwise end the string. In
  // the "entity bomb" each entity repeats the one before ten times: a is 10 characters, h is 100
  // million, and the eight uses of h would expand to 800 million.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing", (dir.path / "absent.xml").string()},
      {"folder", dir.path.string()},
      {"empty", dir.file("empty.xml", "")},
      {"cut short", dir.file("cut.xml", cut)},
      {"not XML", dir.file("text.xml", "犬 ケン いぬ dog\n")},
      {"binary", dir.file("bytes.xml", std::string("\x1f\x8b\x08\0garbage\xff\xfe", 14))},
      {"no kanji", dir.file("none.xml", "<kanjidic2><header/></kanjidic2>")},
      {"entity bomb", dir.file("bomb.xml",
                               "<!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                               "<k><character><literal>犬</literal><meaning>&h;&h;&h;&h;&h;&h;&h;&h;</meaning>"
                               "</character></k>")},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    // Caught by hand because both the kind and the text of the error are checked. ADD_FAILURE
    // records the failure and lets the remaining cases run.
    try {
      KanjiDictionary::load(path);
      ADD_FAILURE() << "loaded";
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "KanjiError");
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

std::string gzip(std::string_view bytes) {
  // Z_FINISH in a single deflate call needs the whole output to fit, and the gzip header and
  // trailer are larger than the zlib ones compressBound reckons with, hence the extra 32 bytes.
  uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 32;
  std::string out(size, '\0');
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // The buffer was sized for the worst case; total_out is the length really written. Without the
  // cut, trailing zeros would follow the trailer, and the tests below that count back from the end
  // would hit the wrong bytes.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A gzip bomb of well-formed XML, a stream cut short or with a wrong trailer, and a left-out
// line that libxml2 would refuse: each loaded before as if it were KANJIDIC2.
TEST(KanjiDictionary, RefusesBombsDamagedGzipAndHiddenInvalidText) {
  TempDir dir;
  const std::string xml = read_file(FIXTURE);
  // The offset just behind the opening root tag, so that whatever is inserted there becomes the
  // first content of the root and the XML stays well formed.
  const std::size_t root = xml.find("<kanjidic2>") + std::string_view("<kanjidic2>").size();
  // Lines the filter leaves out: libxml2 never sees them, so only a cap stops them.
  std::string filler;
  // Whole 19-byte lines are added until the filler reaches 65 MiB, so the cap on what is read has
  // to lie below that.
  for (const std::string_view line = "<nanori>x</nanori>\n"; filler.size() < (std::size_t{65} << 20);) filler += line;
  std::string bomb = xml;
  bomb.insert(root, filler);
  const std::string good = gzip(xml);
  // Shows that gzip() makes a file the loader accepts, so the refusals below come from the damage
  // done to it.
  ASSERT_EQ(KanjiDictionary::load(dir.file("good.xml.gz", good))->size(), 6u);
  std::string lying = gzip(bomb);
  // A gzip file ends in a four-byte checksum and a four-byte size, lowest byte first. Clearing the
  // last two bytes makes the bomb claim less than 64 KiB.
  lying[lying.size() - 1] = lying[lying.size() - 2] = 0;  // its size's high bytes cleared
  std::string wrong_crc = good;
  // Eight bytes from the end is the first byte of the checksum; one flipped bit is enough for a
  // mismatch.
  wrong_crc[wrong_crc.size() - 8] ^= 1;
  std::string wrong_size = good;
  // Four bytes from the end is the lowest byte of the size, which is now off by one.
  wrong_size[wrong_size.size() - 4] ^= 1;
  const std::string hidden = xml.substr(0, root) + "\n<character><literal>犬</literal>\n<meaning m_lang=\"fr\">\xFF</meaning>\n</character>" + xml.substr(root);
  ASSERT_THROW(KanjiDictionary::from_bytes(hidden), VelmoriError) << "libxml2 refuses the whole text";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bomb", gzip(bomb)},
      {"bomb with a trailer that says less", lying},
      {"bomb uncompressed", bomb},
      {"trailer cut off", good.substr(0, good.size() - 8)},
      {"cut in the stream", good.substr(0, good.size() / 2)},
      {"wrong checksum", wrong_crc},
      {"wrong size", wrong_size},
      {"invalid UTF-8 in a left-out line", gzip(hidden)},
      {"a control character in a left-out line",
       gzip(xml.substr(0, root) + "\n<nanori>\x01</nanori>\n" + xml.substr(root))},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Each case overwrites the same file. The uncompressed bomb also gets the .gz name, so the
    // refusal must not hang on the name matching the content.
    EXPECT_THROW(KanjiDictionary::load(dir.file("case.xml.gz", bytes)), VelmoriError);
  }
}

TEST(KanjiDictionary, AFifoInTheFilesPlaceIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string path = (dir.path / "kanjidic2.xml.gz").string();
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_THROW(KanjiDictionary::load(path), VelmoriError);
}

TEST(KanjiDictionary, SkipsLiteralsThatAreNotOneCharacter) {
  const auto d = KanjiDictionary::from_bytes(
      "<kanjidic2><character><literal>犬猫</literal><misc><stroke_count>4</stroke_count></misc></character>"
      "<character><literal></literal></character>"
      "<character><literal> 猫 </literal><misc><stroke_count>11</stroke_count><grade>999</grade></misc></character>"
      "<character><literal>猫</literal><misc><stroke_count>1</stroke_count></misc></character></kanjidic2>");
  // Four characters give one entry: 犬猫 is two characters, the second literal is empty, 猫 counts
  // once the spaces around it are dropped, and the last is a repeat.
  EXPECT_EQ(d->size(), 1u);
  // The first of a repeated kanji stands; a number out of range counts as not given.
  const auto neko = d->find(cp("猫"));
  ASSERT_TRUE(neko);
  EXPECT_EQ(neko->strokes, 11);
  EXPECT_EQ(neko->grade, 0);
}

TEST(KanjiDictionary, ReadsLiteralsWrittenAsReferencesOrCdata) {
  const auto d = KanjiDictionary::from_bytes(
      "<kanjidic2><character><literal>&#x72AC;</literal></character>"
      "<character><literal><![CDATA[猫]]></literal>"
      "<meaning><![CDATA[cat \xE0\x82\x80]]></meaning></character></kanjidic2>");
  // 犬 (U+72AC) comes before 猫 (U+732B) both in the text and by number, so this does not settle
  // which order code_points follows.
  EXPECT_EQ(d->code_points(), (std::vector<char32_t>{U'犬', U'猫'}));
  ASSERT_TRUE(d->find(U'犬'));
  EXPECT_EQ(d->find(U'犬')->literal, "犬");
  // libxml2 passes a malformed sequence inside CDATA through; it must not reach the card.
  ASSERT_EQ(d->find(U'猫')->meanings.size(), 1u);
  // After E0 the next byte must be A0 to BF, so E0 82 80 is malformed. What replaces it is left
  // open; the meaning just has to stay and be valid UTF-8.
  EXPECT_TRUE(text::is_valid_utf8(d->find(U'猫')->meanings[0])) << d->find(U'猫')->meanings[0];
}

TEST(SingleKanji, OnlyOneKanjiCounts) {
  // Covers kanji outside the basic block, such as the four-byte 𠮟, against kana, the repeat mark
  // 々, a letter, empty text and the first two of the three bytes of 犬.
  const std::vector<std::pair<std::string, std::optional<char32_t>>> cases = {
      {"犬", U'犬'}, {"𠮟", U'\U00020B9F'}, {"㐂", U'\u3402'}, {"犬猫", std::nullopt}, {"いぬ", std::nullopt},
      {"い", std::nullopt}, {"ケ", std::nullopt}, {"々", std::nullopt}, {"a", std::nullopt}, {"", std::nullopt},
      {"\xE7\x8A", std::nullopt}};
  for (const auto& [input, want] : cases) EXPECT_EQ(single_kanji(input), want) << input;
}

TEST(KanjiSource, LoadsInTheBackgroundAndTellsWhenDone) {
  std::promise<void> done;
  // The promise is declared first so that it outlives the source whose thread sets it. A second
  // set_value would throw, so the callback may run once only.
  KanjiSource source(FIXTURE, [&] { done.set_value(); });
  done.get_future().wait();
  // No waiting or polling here: loading() must already be false and the result in place when the
  // callback is called.
  EXPECT_FALSE(source.loading());
  EXPECT_EQ(source.failure(), "");
  ASSERT_NE(source.dictionary(), nullptr);
  EXPECT_EQ(source.dictionary()->size(), 6u);
}

TEST(KanjiSource, AFailedLoadLeavesNoDictionaryAndOneText) {
  std::promise<void> done;
  KanjiSource source("/nonexistent/kanjidic2.xml.gz", [&] { done.set_value(); });
  done.get_future().wait();
  EXPECT_EQ(source.dictionary(), nullptr);
  EXPECT_EQ(source.failure(),
            "漢字カードは使えません（/nonexistent/kanjidic2.xml.gz を読み込めません: "
            "KanjiError: /nonexistent/kanjidic2.xml.gz: No such file or directory）");
}

TEST(RealKanjidic, InuAsTheIssueGivesIt) {
  if (!fs::exists(KanjiDictionary::KANJIDIC_PATH)) GTEST_SKIP() << KanjiDictionary::KANJIDIC_PATH << " is not installed";
  const auto d = KanjiDictionary::load();
  EXPECT_GT(d->size(), 13000u);
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(d->find(cp("犬")), (Kanji{"犬", {"ケン"}, {"いぬ", "いぬ-"}, {"dog"}, 4, 1, 1326, 3, 94}));
  EXPECT_EQ(d->find(cp("𠮟"))->kun, std::vector<std::string>{"しか.る"});
}

}  // namespace
