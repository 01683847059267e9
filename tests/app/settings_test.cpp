/*
 * Tests a settings record kept as a JSON object in a file: what loading makes of missing, broken
 * or refused files, how single values are read, and how saving treats the file already there. The
 * usual path is to write a file in a temporary folder, load it, change members with set or erase,
 * and call save_conf. The result is then read back as raw text or through a second load, so the
 * checks see what reached the disk and not just what the record holds in memory.
 */
#include "app/settings.h"

#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct FileCase {
  const char* name;
  const char* content;  // nullptr: no file
};

class SettingsFileShapes : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileShapes, GiveAnEmptyRecordWithDefaults) {
  TempDir dir;
  const std::string path = dir.file(".velmori_uk.json");
  // The missing case writes nothing, so load meets a path with no file.
  if (GetParam().content) write_text_file(path, GetParam().content);
  const SettingsRecord record = SettingsRecord::load(path);
  EXPECT_TRUE(record.data().is_object());
  EXPECT_TRUE(record.data().empty()) << record.data().dump();
  // The size falls back to the record's own 18, while a flag falls back to the value its caller
  // passes. One true and one false default show that the answer follows the caller.
  EXPECT_EQ(record.font_size(), 18);
  EXPECT_TRUE(record.flag("show_examples", true));
  EXPECT_FALSE(record.flag("keep_en", false));
}

// Valid JSON that is not an object counts as no settings, just like text that does not parse.
// Nothing is rescued from the last case either: a good object followed by x still gives size 18,
// not 20.
INSTANTIATE_TEST_SUITE_P(
    Wrong, SettingsFileShapes,
    ::testing::Values(FileCase{"missing", nullptr}, FileCase{"empty", ""}, FileCase{"not_json", "{font_size: 20"},
                      FileCase{"array", "[1, 2]"}, FileCase{"string", "\"font_size\""},
                      FileCase{"number", "20"}, FileCase{"null", "null"},
                      FileCase{"invalid_utf8", "{\"engine\": \"\xff\xfe\"}"},
                      FileCase{"trailing_garbage", "{\"font_size\": 20} x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsRecord, UnreadableFolderInPlaceOfTheFileGivesAnEmptyRecord) {
  TempDir dir;
  const std::string path = dir.file(".velmori_uk.json");
  // A folder stands where the file should be, so the path exists but cannot be read as a file.
  std::filesystem::create_directory(path);
  EXPECT_TRUE(SettingsRecord::load(path).data().empty());
}

struct SizeCase {
  const char* name;
  const char* json;
  int expected;
};

class FontSizeValues : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontSizeValues, ReadAsAWholeNumber) {
  // The JSON library holds an integer too long for 64 bits as a floating-point number, so the huge
  // integers reach read_font_size in that form.
  const auto value = nlohmann::ordered_json::parse(GetParam().json);
  EXPECT_EQ(read_font_size(value), GetParam().expected) << GetParam().json;
}

// Numbers are cut toward zero (21.9 gives 21, -3.7 gives -3) and held within the range of int. A
// text must be a whole number once the space around it is gone, ideographic space and line break
// included; one sign directly before the digits and full-width digits are accepted. Anything else
// gives 18, so the text "20.5" does not become 20 as the number 20.5 would, and true does not
// become 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FontSizeValues,
    ::testing::Values(SizeCase{"integer", "20", 20}, SizeCase{"negative", "-5", -5},
                      SizeCase{"zero", "0", 0}, SizeCase{"float_down", "21.9", 21},
                      SizeCase{"negative_float_toward_zero", "-3.7", -3},
                      SizeCase{"huge_integer", "123456789012345678901234567890", INT_MAX},
                      SizeCase{"huge_negative", "-99999999999999999999", INT_MIN},
                      SizeCase{"huge_float", "1e300", INT_MAX},
                      SizeCase{"text_number", "\"24\"", 24},
                      SizeCase{"text_with_sign_and_space", "\"  -12 \\n\"", -12},
                      SizeCase{"text_plus", "\"+30\"", 30},
                      SizeCase{"text_ideographic_space", "\"\u3000 16\u3000\"", 16},
                      SizeCase{"text_fullwidth_digits", "\"\uff12\uff10\"", 20},
                      SizeCase{"huge_text", "\"99999999999999999999999\"", INT_MAX},
                      SizeCase{"text_float", "\"20.5\"", 18}, SizeCase{"text_words", "\"big\"", 18},
                      SizeCase{"text_empty", "\"\"", 18}, SizeCase{"text_sign_only", "\"-\"", 18},
                      SizeCase{"text_space_in_number", "\"1 2\"", 18},
                      SizeCase{"text_sign_apart", "\"- 12\"", 18},
                      SizeCase{"text_underscore", "\"1_0\"", 18},
                      SizeCase{"array", "[20]", 18}, SizeCase{"object", "{\"n\": 20}", 18},
                      SizeCase{"null", "null", 18}, SizeCase{"true", "true", 18},
                      SizeCase{"false", "false", 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsRecord, FontSizeComesFromTheFileOrDefaults) {
  TempDir dir;
  const std::string path = dir.file("s.json");
  write_text_file(path, R"({"font_size": "22"})");
  EXPECT_EQ(SettingsRecord::load(path).font_size(), 22);
  // The same path is written again without the member, so a fresh load has to give the default and
  // not the earlier 22.
  write_text_file(path, R"({"other": 1})");
  EXPECT_EQ(SettingsRecord::load(path).font_size(), 18);
}

TEST(SettingsRecord, FlagsFollowTruthinessWithDefaultsWhenAbsent) {
  TempDir dir;
  const std::string path = dir.file("s.json");
  // Any text with characters in it is true, even "no", and [0] is true because it holds an item;
  // 0, null and the empty containers are false. Each present member is asked for with the opposite
  // default, so an answer taken from the default would fail. A null member counts as present: c
  // gives false although its default is true.
  write_text_file(path, R"({"keep_en": "no", "show_examples": 0, "a": [], "b": {}, "c": null, "d": [0]})");
  const SettingsRecord record = SettingsRecord::load(path);
  EXPECT_TRUE(record.flag("keep_en", false));
  EXPECT_FALSE(record.flag("show_examples", true));
  EXPECT_FALSE(record.flag("a", true));
  EXPECT_FALSE(record.flag("b", true));
  EXPECT_FALSE(record.flag("c", true));
  EXPECT_TRUE(record.flag("d", false));
  EXPECT_TRUE(record.flag("absent", true));
  EXPECT_FALSE(record.flag("absent", false));
}

TEST(SettingsRecord, TextOnlyForStrings) {
  TempDir dir;
  const std::string path = dir.file("s.json");
  write_text_file(path, R"({"engine": "deepl", "n": 5})");
  const SettingsRecord record = SettingsRecord::load(path);
  EXPECT_EQ(record.text("engine"), "deepl");
  // A number is not turned into text, so the caller gets the same empty string as for an absent
  // member.
  EXPECT_EQ(record.text("n"), "");
  EXPECT_EQ(record.text("absent"), "");
}

TEST(SettingsRecord, WritesOneLineInMemberOrderKeepingUnknownMembers) {
  TempDir dir;
  const std::string path = dir.file(".velmori_uk.json");
  // The file starts out spread over several lines. After the save font_size keeps its second place
  // with the new value, the new members follow in the order they were set, and é is written as
  // itself and not as an escape.
  write_text_file(path, "{\n  \"zeta\": {\"x\": [1, 2]},\n  \"font_size\": 12,\n  \"alpha\": \"é\"\n}\n");
  SettingsRecord record = SettingsRecord::load(path);
  record.set("font_size", 20);
  record.set("engine", "free");
  record.set("keep_en", false);
  record.save_conf();
  EXPECT_EQ(read_text_file(path),
            "{\"zeta\": {\"x\": [1, 2]}, \"font_size\": 20, \"alpha\": \"é\", \"engine\": \"free\", "
            "\"keep_en\": false}");
}

TEST(SettingsRecord, WritingReplacesALongerFileAndErasedMembersGo) {
  TempDir dir;
  const std::string path = dir.file(".velmori_uk.json");
  // The old text is longer than the new one, so writing over it without cutting the file would
  // leave part of the key behind the closing brace.
  write_text_file(path, R"({"google_key": "secret-key-that-is-long", "font_size": 18, "note": "日本語"})");
  SettingsRecord record = SettingsRecord::load(path);
  record.erase("google_key");
  record.save_conf();
  EXPECT_EQ(read_text_file(path), "{\"font_size\": 18, \"note\": \"日本語\"}");
}

TEST(SettingsRecord, AFailedWriteIsIgnored) {
  TempDir dir;
  const std::string path = dir.file("missing-folder/.velmori_uk.json");
  SettingsRecord record = SettingsRecord::load(path);
  record.set("font_size", 18);
  // The folder does not exist; saving must neither throw nor create it.
  EXPECT_NO_THROW(record.save_conf());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A full disk: the write fails part way (here a file-size limit of 4,096 bytes in a child
// process), and the file there stays whole.
TEST(SettingsRecord, AFailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.file(".velmori_uk.json");
  const std::string old = R"({"font_size": 22, "engine": "deepl"})";
  write_text_file(path, old);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A write past the file-size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored the write fails with an error instead, so save_conf lives to report it. The
  // limit is set in the child to leave the test program's own writes alone.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    SettingsRecord record = SettingsRecord::load(path);
    // 20,000 bytes cannot fit under the limit of 4,096, so the save is bound to fail part way.
    record.set("note", std::string(20000, 'n'));
    ::_exit(record.save_conf() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child exits with 0 only when save_conf returned false; a child killed by a signal fails
  // here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
  EXPECT_EQ(read_text_file(path), old);
  EXPECT_EQ(SettingsRecord::load(path).font_size(), 22);
}

// A FIFO, a file nested too deep or too large: refused at once with one notice, and kept
// beside when the settings are next saved, never written over.
TEST(SettingsRecord, ARefusedFileIsSaidAndKeptBeside) {
  for (const std::string kind : {"fifo", "deep", "large"}) {
    TempDir dir;
    const std::string path = dir.file(".velmori_uk.json");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait for ever.
    if (kind == "fifo") ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // This is well-formed JSON; only its 100,000 nested arrays are a reason to refuse it.
    if (kind == "deep") write_text_file(path, "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    // The value alone fills MAX_BYTES, and the 9 characters around it take the file over the
    // limit.
    if (kind == "large") write_text_file(path, "{\"a\": \"" + std::string(SettingsRecord::MAX_BYTES, 'a') + "\"}");
    SettingsRecord record = SettingsRecord::load(path);
    EXPECT_TRUE(record.data().empty()) << kind;
    EXPECT_NE(record.take_notice(), "") << kind;
    // Taking the notice also clears it, so it can be shown only once.
    EXPECT_EQ(record.take_notice(), "") << kind;
    record.set("font_size", 20);
    EXPECT_TRUE(record.save_conf()) << kind;
    EXPECT_EQ(SettingsRecord::load(path).font_size(), 20) << kind;
    // Counts the names that contain the marker; the comparison adds 1 or 0. Exactly one is
    // expected, the refused file that the save kept.
    int aside = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.path()))
      aside += item.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(aside, 1) << kind;
  }
}

TEST(SettingsRecord, ALinkedSettingsFileStaysALinkAndTheFileIsPrivate) {
  TempDir dir;
  const std::string target = dir.file("dotfiles.json");
  const std::string path = dir.file(".velmori_uk.json");
  write_text_file(target, R"({"font_size": 18})");
  std::filesystem::create_symlink(target, path);
  SettingsRecord record = SettingsRecord::load(path);
  record.set("font_size", 24);
  ASSERT_TRUE(record.save_conf());
  // Replacing the link itself with a new file would leave the target at 18 and cut the two apart,
  // so the save has to go through to the target.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(SettingsRecord::load(target).font_size(), 24);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask leaves just the permission bits: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

