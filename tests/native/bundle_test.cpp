/*
 * Tests the app bundle analysis: bundle::analyze_bundle opens a zip, feeds the entries chosen as
 * manifests through ManifestLineScanner, whose line rules gather package name, version code,
 * version name and permission names into one ManifestFields, and bundle_analysis_json turns that
 * record into the reply. The first half checks the pure pieces: attribute extraction, line rules,
 * the streaming scanner with its line and entry caps, the file-name fallback and entry selection.
 * The second half writes real archives through the zip fixtures to cover every compression method,
 * Zip64, directory order, refused files, failing entries, damaged data and a decompression bomb
 * that must stay in bounded memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "bundle/bundle_analysis.h"
#include "bundle/manifest_scan.h"
#include "fakes/peak_memory.h"
#include "fakes/zip_fixture.h"
#include "main/dispatch.h"

namespace kestrava {
namespace {

namespace fs = std::filesystem;
using bundle::ManifestFields;
using fixtures::ZipFixtureEntry;

// Each instance owns a fresh directory under the system temp directory, named by process id and a
// process-wide counter, so parallel test processes and several TempDirs in one test do not share
// files.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("kst-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload of remove_all does not throw, so a failed cleanup in the destructor
    // cannot end the test run.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// INTERNET is declared twice, while kExpected lists it once, so every test that compares against
// kExpected also checks that duplicate permissions are merged.
const std::string kManifest =
    "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
    "    package=\"com.a.b\" android:versionCode=\"7\" android:versionName=\"1.2\">\n"
    "  <uses-permission android:name=\"android.permission.INTERNET\"/>\n"
    "  <uses-permission android:name=\"android.permission.INTERNET\"/>\n"
    "</manifest>\n";

// Folds success and failure into one string so a whole analysis can be compared with EXPECT_EQ; an
// error text starts with 'error: ' and so can never match a JSON reply.
std::string analysis_text(const std::string& path) {
  auto fields = bundle::analyze_bundle(path);
  if (!fields) return "error: " + fields.error();
  return bundle::bundle_analysis_json(*fields).dump();
}

// dump() output is compared as text, so the key order packageName, versionCode, versionName,
// permissions is part of what is checked.
const std::string kExpected =
    R"({"packageName":"com.a.b","versionCode":"7","versionName":"1.2",)"
    R"("permissions":["android.permission.INTERNET"]})";

// ---- the pure parts -------------------------------------------------------------------------

TEST(ExtractAttribute, FollowsTheThreePatternsInOrder) {
  struct Case {
    const char* line;
    const char* name;
    std::optional<std::string> value;
  };
  // As these cases show, a double-quoted value is tried first, then a single-quoted one, then a
  // bare value after a colon; an '=' with no quotes gives nothing, a value of only blanks counts
  // as absent, and no-break, ideographic, tab and CR characters are trimmed from the ends.
  const Case cases[] = {
      {R"(<manifest package="com.example.app">)", "package", "com.example.app"},
      {R"(<uses-permission android:name="android.permission.CAMERA"/>)", "name",
       "android.permission.CAMERA"},
      {"package=com.example.app", "package", std::nullopt},
      {"package: name='com.example.app'", "package", std::nullopt},
      {"versionCode='12'", "versionCode", "12"},
      {R"(versionCode="   ")", "versionCode", std::nullopt},
      // An empty double-quoted value falls through to the single-quoted form.
      {R"(versionCode="" versionCode='5')", "versionCode", "5"},
      // Only the first occurrence of a pattern is tried.
      {R"(versionCode=" " x versionCode="9")", "versionCode", std::nullopt},
      {"package:com.x.y trailing", "package", "com.x.y"},
      {"versionName:\t1.0\t", "versionName", "1.0"},  // a tab does not end the value
      {"versionName=\"\xC2\xA0" "2.0\xE3\x80\x80\"", "versionName", "2.0"},
      {"package=\"com.cr\r", "package", "com.cr"},
      {"no attribute here", "package", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bundle::extract_attribute(c.line, c.name), c.value) << c.line;
  }
}

TEST(LineRules, OneLineMaySetSeveralValuesAndLaterMatchesOverwrite) {
  ManifestFields fields;
  bundle::apply_line_rules(R"(<manifest package="com.one" android:versionCode="3">)", fields);
  EXPECT_EQ(fields.package_name, "com.one");
  EXPECT_EQ(fields.version_code, "3");
  bundle::apply_line_rules(R"(package="com.two")", fields);
  bundle::apply_line_rules(R"(android:versionCode="  ")", fields);  // nothing comes back
  bundle::apply_line_rules(R"(<uses-permission android:name="p.A"/>)", fields);
  bundle::apply_line_rules(R"(<uses-permission android:name="p.A"/>)", fields);
  // The sdk-23 variant counts as a permission request, while a bare <permission> declaration does
  // not, as the final list shows.
  bundle::apply_line_rules(R"(<uses-permission-sdk-23 android:name="p.B"/>)", fields);
  bundle::apply_line_rules(R"(<permission android:name="p.C"/>)", fields);
  EXPECT_EQ(fields.package_name, "com.two");
  // The blank versionCode line left the earlier value in place instead of clearing it.
  EXPECT_EQ(fields.version_code, "3");
  EXPECT_EQ(fields.permissions, (std::vector<std::string>{"p.A", "p.B"}));  // each name once
}

TEST(ManifestLineScanner, GivesTheSameValuesHoweverTheStreamIsCut) {
  const std::string text =
      "<manifest package=\"com.caf\xC3\xA9\" \r\n"
      " android:versionName=\"1.\xFF" "0\"\r\n"
      "lone\rversionCode=\"4\"\n"
      "<uses-permission android:name=\"x.\xE2\x82\xAC\"/>";  // no line break at the end
  // Chunks of 1, 2, 3 and 7 bytes split the CRLF pairs and the multi-byte UTF-8 sequences across
  // feed calls, so the scanner must carry partial lines and partial characters from one call to
  // the next and still reach the same fields.
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                           text.size()}) {
    ManifestFields fields;
    bundle::ManifestLineScanner scanner(fields);
    for (std::size_t at = 0; at < text.size(); at += step) {
      ASSERT_TRUE(scanner.feed(std::string_view(text).substr(at, step)));
    }
    // finish scans the last line, which has no line break; without it the permission would never
    // be seen.
    scanner.finish();
    EXPECT_EQ(fields.package_name, "com.caf\xC3\xA9") << step;
    EXPECT_EQ(fields.version_name, "1.\xEF\xBF\xBD" "0") << step;  // U+FFFD for the bad byte
    EXPECT_EQ(fields.version_code, "4") << step;  // a lone CR does not break the line
    EXPECT_EQ(fields.permissions, std::vector<std::string>{"x.\xE2\x82\xAC"}) << step;
  }
}

// Once a line exceeds kMaxManifestLineBytes, feed returns false and keeps returning false; the
// over-long line is scanned up to the cap, but nothing after it is, not even text in the same
// chunk.
TEST(ManifestLineScanner, StopsAtALineLongerThanTheCap) {
  ManifestFields fields;
  bundle::ManifestLineScanner scanner(fields);
  ASSERT_TRUE(scanner.feed("package=\"com.before\"\n"));
  const std::string exact(bundle::kMaxManifestLineBytes, 'x');
  ASSERT_TRUE(scanner.feed(exact));
  ASSERT_TRUE(scanner.feed("\n"));  // exactly at the cap is still one line
  std::string long_line = "versionCode=\"8\"";
  long_line.append(bundle::kMaxManifestLineBytes, 'y');
  // versionCode sits inside the first cap bytes of the long line and is taken, while versionName
  // follows the break and is never scanned.
  EXPECT_FALSE(scanner.feed(long_line + "\nversionName=\"9\"\n"));
  EXPECT_FALSE(scanner.feed("package=\"com.after\"\n"));
  scanner.finish();
  EXPECT_EQ(fields.package_name, "com.before");
  EXPECT_EQ(fields.version_code, "8");  // the capped line itself is scanned
  EXPECT_EQ(fields.version_name, "");
}

// finish(true) tells the scanner that the entry went on past the text, so a value running to the
// end may be incomplete and is dropped; finish(false) treats the unbroken last line as whole.
TEST(ManifestLineScanner, AValueRunningIntoACapIsNotTaken) {
  struct Case {
    const char* what;
    std::string text;  // fed whole; its last line has no line break
    bool cut;          // the entry went on past the text
    ManifestFields expected;
  };
  auto fields = [](std::string package, std::string code, std::vector<std::string> permissions) {
    ManifestFields f;
    f.package_name = std::move(package);
    f.version_code = std::move(code);
    f.permissions = std::move(permissions);
    return f;
  };
  const std::string permission = "<uses-permission android:name=\"android";
  // A quoted value ended only by the cut is dropped, but with cut false the same open quote yields
  // 'android'; a bare value is safe once a blank ends it.
  const std::vector<Case> cases{
      {"a permission name cut by the entry cap", permission, true, fields("", "", {})},
      {"the same name at the end of a whole entry", permission, false, fields("", "", {"android"})},
      {"values that end before the cut are kept",
       "<manifest package=\"com.a\" android:versionCode=\"1", true, fields("com.a", "", {})},
      {"a bare value running to the cut", "package:com.x.y", true, fields("", "", {})},
      {"a bare value ended by a blank", "package:com.x.y ", true, fields("com.x.y", "", {})},
      {"earlier lines are whole", "package=\"com.b\"\nversionCode=\"4", true, fields("com.b", "", {})},
  };
  for (const auto& c : cases) {
    ManifestFields got;
    bundle::ManifestLineScanner scanner(got);
    ASSERT_TRUE(scanner.feed(c.text)) << c.what;
    scanner.finish(c.cut);
    EXPECT_EQ(got.package_name, c.expected.package_name) << c.what;
    EXPECT_EQ(got.version_code, c.expected.version_code) << c.what;
    EXPECT_EQ(got.permissions, c.expected.permissions) << c.what;
  }

  // The line cap cuts a line the same way: a value reaching it is dropped.
  ManifestFields got;
  bundle::ManifestLineScanner scanner(got);
  // The version name opens a quote and runs past the line cap, so it reaches the cut and is
  // dropped, while the package earlier on the same line is kept.
  std::string long_line = "package=\"com.kept\" android:versionName=\"";
  long_line.append(bundle::kMaxManifestLineBytes, 'v');
  EXPECT_FALSE(scanner.feed(long_line + "\"\n"));
  scanner.finish();
  EXPECT_EQ(got.package_name, "com.kept");
  EXPECT_EQ(got.version_name, "");
}

// Keeps the last component after a forward slash or a backslash and removes every '.aab' in one
// left-to-right pass, so 'x.a.aabab' becomes 'x.aab' and is not reduced again; a path ending in a
// separator gives an empty name.
TEST(PackageFromFileName, TakesTheFileNameWithoutAnyAabExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {R"(C:\apps\My App.aab)", "My App"},
      {"C:/apps/My App.aab", "My App"},
      {"/home/dev/my.aab.copy.aab", "my.copy"},
      {"bare.aab", "bare"},
      {"dir/", ""},
      {"x.a.aabab", "x.aab"},  // one pass, no rescanning of what is left
  };
  for (const auto& c : cases) EXPECT_EQ(bundle::package_from_file_name(c.path), c.name) << c.path;
}

// By these cases, a final name of exactly AndroidManifest.xml or a lower-case 'manifest' anywhere
// in the path qualifies, while upper-case MANIFEST and a suffix after .xml do not.
TEST(ManifestEntryNames, AreSelectedCaseSensitively) {
  EXPECT_TRUE(bundle::is_manifest_entry("AndroidManifest.xml"));
  EXPECT_TRUE(bundle::is_manifest_entry("base/manifest/AndroidManifest.xml"));
  EXPECT_TRUE(bundle::is_manifest_entry("feature/manifest/other.pb"));
  EXPECT_TRUE(bundle::is_manifest_entry("res/raw/my_manifest.json"));
  EXPECT_FALSE(bundle::is_manifest_entry("META-INF/MANIFEST.MF"));
  EXPECT_FALSE(bundle::is_manifest_entry("base/dex/classes.dex"));
  EXPECT_FALSE(bundle::is_manifest_entry("AndroidManifest.xml.bak"));
}

// ---- whole bundles --------------------------------------------------------------------------

using fixtures::zip_entry;

fixtures::ZipFixtureOptions zip64_options() {
  fixtures::ZipFixtureOptions options;
  options.zip64 = true;
  return options;
}

// The second value is set on the manifest as lzma_end_marker; only kLzma is instantiated with both
// true and false.
class EveryMethod : public ::testing::TestWithParam<std::pair<std::uint16_t, bool>> {};

TEST_P(EveryMethod, ReadsTheSameManifest) {
  const auto [method, end_marker] = GetParam();
  TempDir dir;
  const auto path = dir.file("app.aab");
  auto manifest = zip_entry("base/manifest/AndroidManifest.xml", kManifest, method);
  manifest.lzma_end_marker = end_marker;
  // A neighbour of the same method that is opened but never decoded.
  auto dex = zip_entry("base/dex/classes.dex", std::string(5000, 'd'), method);
  // The dex entry comes first, so the analysis must step past a non-manifest entry of the same
  // method before it reaches the manifest.
  fixtures::write_zip_file(path, {dex, manifest});
  EXPECT_EQ(analysis_text(path), kExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Bundle, EveryMethod,
    ::testing::Values(std::pair{fixtures::kStored, true}, std::pair{fixtures::kDeflate, true},
                      std::pair{fixtures::kBzip2, true}, std::pair{fixtures::kLzma, true},
                      std::pair{fixtures::kLzma, false}, std::pair{fixtures::kZstd, true},
                      std::pair{fixtures::kXz, true}),
    [](const auto& info) {
      // Produces test names such as method14_no_eos, which gtest requires to be unique and
      // alphanumeric.
      return "method" + std::to_string(info.param.first) + (info.param.second ? "" : "_no_eos");
    });

TEST(AnalyzeAab, AnswersTheRecordThroughTheDispatcher) {
  TempDir dir;
  const auto path = dir.file("app.aab");
  fixtures::write_zip_file(path, {zip_entry("AndroidManifest.xml", kManifest, fixtures::kDeflate)});
  // A fresh AppState and Endpoints are enough here, since the command reads only its 'aabPath'
  // argument and the reply must match a direct analyze_bundle call.
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  auto result = run_command(CommandId::analyze_aab, "analyze_aab",
                            Json{{"aabPath", path.string()}}, ctx);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->dump(), kExpected);
}

// Both manifests are scanned into the same fields, so the later one overwrites only what it sets:
// its package wins, while versionName and the permission stay from the first.
TEST(AnalyzeAab, LaterEntryInDirectoryOrderWins) {
  TempDir dir;
  const std::vector<ZipFixtureEntry> entries = {
      zip_entry("base/manifest/AndroidManifest.xml",
                "package=\"com.first\" versionName=\"1\"\n<uses-permission android:name=\"p.one\"/>",
                fixtures::kDeflate),
      zip_entry("feature/manifest/AndroidManifest.xml", "package=\"com.second\"\n"),
  };
  fixtures::write_zip_file(dir.file("a.aab"), entries);
  EXPECT_EQ(analysis_text(dir.file("a.aab")),
            R"({"packageName":"com.second","versionCode":"","versionName":"1","permissions":["p.one"]})");
  // The central directory decides the order, not where the entries stand in the file.
  fixtures::ZipFixtureOptions reversed;
  reversed.reverse_directory = true;
  // With the directory reversed, the feature manifest is scanned first, so com.first is set last
  // and wins.
  fixtures::write_zip_file(dir.file("b.aab"), entries, reversed);
  EXPECT_EQ(analysis_text(dir.file("b.aab")),
            R"({"packageName":"com.first","versionCode":"","versionName":"1","permissions":["p.one"]})");
}

// The base manifest holds no readable text, so no rule sets a package and the name falls back to
// the file name; META-INF/MANIFEST.MF holds a readable package line, but it is not a manifest
// entry and must not be scanned.
TEST(AnalyzeAab, FallsBackToTheFileNameWhenABaseEntryExists) {
  TempDir dir;
  // A compiled manifest: no text the rules recognise.
  const std::vector<ZipFixtureEntry> entries = {
      zip_entry("META-INF/MANIFEST.MF", "package=\"com.not.scanned\"\n"),
      zip_entry("base/manifest/AndroidManifest.xml", std::string("\x0a\x04\x08\x01\x12", 5)),
  };
  // A Linux file name may hold backslashes and a colon, so the Windows form can be tested as is.
  const auto windows = dir.file(R"(C:\apps\My App.aab)");
  fixtures::write_zip_file(windows, entries);
  EXPECT_EQ(analysis_text(windows),
            R"({"packageName":"My App","versionCode":"","versionName":"","permissions":[]})");

  fs::create_directories(dir.file("apps"));
  const auto forward = dir.file("apps/My App.aab");
  fixtures::write_zip_file(forward, entries);
  EXPECT_EQ(analysis_text(forward),
            R"({"packageName":"My App","versionCode":"","versionName":"","permissions":[]})");

  const auto copy = dir.file("my.aab.copy.aab");
  fixtures::write_zip_file(copy, entries);
  EXPECT_EQ(bundle::analyze_bundle(copy)->package_name, "my.copy");

  // The only manifest is at the root, not under base/, so the file-name fallback does not apply
  // and the package stays empty.
  const auto no_base = dir.file("nobase.aab");
  fixtures::write_zip_file(no_base, {zip_entry("AndroidManifest.xml", "binary")});
  EXPECT_EQ(bundle::analyze_bundle(no_base)->package_name, "");
}

// An archive with no entries is valid and gives the empty record, in plain and in Zip64 form.
TEST(AnalyzeAab, EmptyArchiveGivesEmptyValues) {
  TempDir dir;
  fixtures::write_zip_file(dir.file("empty.aab"), {});
  EXPECT_EQ(analysis_text(dir.file("empty.aab")),
            R"({"packageName":"","versionCode":"","versionName":"","permissions":[]})");
  fixtures::write_zip_file(dir.file("empty64.aab"), {}, zip64_options());
  EXPECT_EQ(analysis_text(dir.file("empty64.aab")),
            R"({"packageName":"","versionCode":"","versionName":"","permissions":[]})");
}

TEST(AnalyzeAab, ReadsZip64Archives) {
  TempDir dir;
  fixtures::write_zip_file(dir.file("z64.aab"),
                           {zip_entry("base/dex/classes.dex", "dex"),
                            zip_entry("base/manifest/AndroidManifest.xml", kManifest,
                                      fixtures::kZstd)},
                           zip64_options());
  EXPECT_EQ(analysis_text(dir.file("z64.aab")), kExpected);
}

TEST(AnalyzeAab, RefusesWhatIsNotABundle) {
  TempDir dir;
  {
    std::ofstream(dir.file("notes.aab")) << "just some text, not an archive\n";
    std::ofstream(dir.file("zero.aab"));
  }
  fixtures::ZipFixtureOptions multi_disk;
  multi_disk.disk_number = 1;
  fixtures::write_zip_file(dir.file("multi.aab"), {zip_entry("a", "a")}, multi_disk);
  struct Case {
    fs::path path;
    std::string error;
  };
  // Opening errors carry the system's error text after 'Cannot open AAB: '; dir.file("") names the
  // temp directory itself, hence 'Is a directory'.
  const Case cases[] = {
      {dir.file("notes.aab"), "Invalid AAB archive: Not a zip archive"},
      {dir.file("zero.aab"), "Invalid AAB archive: Not a zip archive"},
      {dir.file("multi.aab"), "Invalid AAB archive: Multi-disk zip archives not supported"},
      {dir.file("missing.aab"), "Cannot open AAB: No such file or directory"},
      {dir.file(""), "Cannot open AAB: Is a directory"},
  };
  for (const auto& c : cases) {
    auto result = bundle::analyze_bundle(c.path.string());
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.error);
  }
}

// A single entry that cannot be opened fails the whole analysis with the reader's message, with no
// prefix and no partial record.
TEST(AnalyzeAab, AnEntryThatCannotBeOpenedFailsWithTheReadersTextAlone) {
  TempDir dir;
  const auto manifest = zip_entry("AndroidManifest.xml", kManifest);
  auto unknown_method = zip_entry("res/blob.bin", "x");
  unknown_method.method = 98;
  unknown_method.compressed = "x";
  auto encrypted = zip_entry("res/secret.bin", "x", fixtures::kDeflate);
  encrypted.encrypted = true;
  auto encrypted_xz = zip_entry("res/secret.xz", "x", fixtures::kXz);
  encrypted_xz.encrypted = true;
  const std::pair<ZipFixtureEntry, std::string> cases[] = {
      {unknown_method, "Compression method not supported"},
      {encrypted, "No password provided"},
      {encrypted_xz, "No password provided"},
  };
  for (const auto& [odd, error] : cases) {
    const auto path = dir.file("odd.aab");
    // The odd entry comes after the manifest: what was found before it is not returned.
    fixtures::write_zip_file(path, {manifest, odd});
    auto result = bundle::analyze_bundle(path);
    ASSERT_FALSE(result.has_value()) << odd.name;
    EXPECT_EQ(result.error(), error);
  }

  // A directory entry whose local header lies beyond the end of the file.
  std::string zip = fixtures::make_zip({manifest, zip_entry("res/b.txt", "b")});
  // The search starts past the first central directory signature 'PK\x01\x02', so it finds the
  // record of the second entry.
  const auto second = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 4);
  ASSERT_NE(second, std::string::npos);
  // Offset 42 of a central directory record is the local header offset field; the new value points
  // past the end of this small file, and the failure surfaces as the bare system text.
  zip.replace(second + 42, 4, std::string("\x00\x00\x10\x00", 4));
  std::ofstream(dir.file("offset.aab"), std::ios::binary) << zip;
  auto result = bundle::analyze_bundle(dir.file("offset.aab"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Invalid argument");
}

// Damaged compressed data is not an error: what the decoder produced before the damage is scanned,
// so the values on the first lines survive both a stream cut to three quarters of its size and a
// wrong CRC.
TEST(AnalyzeAab, ScansWhatWasReadBeforeDamagedData) {
  TempDir dir;
  const std::string text = "package=\"com.partial\"\nversionCode=\"3\"\n";
  // Several bzip2 blocks (100 kB each) and not very compressible, so a cut keeps whole blocks.
  std::string tail(400'000, ' ');
  // A fixed seed gives the same tail on every run, so a failing case can be repeated.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < tail.size(); ++i)
    tail[i] = i % 80 == 79 ? '\n' : static_cast<char>('a' + random() % 26);
  std::vector<std::pair<const char*, ZipFixtureEntry>> cases;
  for (std::uint16_t method : {fixtures::kDeflate, fixtures::kBzip2, fixtures::kLzma,
                               fixtures::kZstd, fixtures::kXz}) {
    auto truncated = zip_entry("AndroidManifest.xml", text + tail, method);
    std::string packed = fixtures::compress_for_zip(method, truncated.data);
    packed.resize(packed.size() * 3 / 4);
    truncated.compressed = packed;
    cases.emplace_back("truncated", truncated);
    auto bad_crc = zip_entry("AndroidManifest.xml", text, method);
    bad_crc.crc = 0x12345678;
    cases.emplace_back("bad crc", bad_crc);
  }
  for (const auto& [what, entry] : cases) {
    const auto path = dir.file("damaged.aab");
    fixtures::write_zip_file(path, {entry});
    auto result = bundle::analyze_bundle(path);
    ASSERT_TRUE(result.has_value()) << what << " " << entry.method << ": " << result.error();
    EXPECT_EQ(result->package_name, "com.partial") << what << " " << entry.method;
    EXPECT_EQ(result->version_code, "3") << what << " " << entry.method;
  }
}

TEST(AnalyzeAab, ABombManifestIsCutWithBoundedMemory) {
  TempDir dir;
  const std::uint64_t two_gib_in_mib = 2048;
  // One endless line, and endless short lines: the line cap and the entry cap.
  const auto line_bomb = fixtures::deflate_bomb("package=\"com.bomb.line\"\n",
                                                std::string(1 << 20, 'a'), two_gib_in_mib,
                                                "\nversionName=\"never\"\n");
  std::string lines;
  while (lines.size() < (1u << 20)) lines += std::string(1023, 'b') + "\n";
  lines.resize(1u << 20);
  const auto entry_bomb = fixtures::deflate_bomb("versionCode=\"11\"\n", lines, two_gib_in_mib,
                                                 "versionName=\"never\"\n");
  // The fixture must inflate past 2 GB while staying under 4 MB on disk; otherwise the memory
  // check would prove nothing.
  ASSERT_GT(line_bomb.size, 2'000'000'000u);
  ASSERT_LT(line_bomb.compressed.size(), 4'000'000u);

  // The peak is reset here: the fixtures above were built in memory, and earlier tests of this
  // process may have raised the all-time peak past anything this check would notice.
  if (!fakes::reset_peak_memory()) GTEST_SKIP() << "the peak resident size cannot be reset here";
  const long before_kb = fakes::status_kb("VmRSS");
  for (const auto& [name, bomb] : {std::pair{"line.aab", &line_bomb}, {"entry.aab", &entry_bomb}}) {
    const auto path = dir.file(name);
    // The small entry after the bomb shows the analysis moves on and finishes once the caps stop
    // reading.
    fixtures::write_zip_file(path, {fixtures::bomb_entry("AndroidManifest.xml", *bomb),
                                    fixtures::zip_entry("base/x", "x")});
    auto result = bundle::analyze_bundle(path);
    ASSERT_TRUE(result.has_value()) << result.error();
    // The trailing versionName lies beyond either cap, so it must never be read.
    EXPECT_EQ(result->version_name, "") << name;
    if (bomb == &line_bomb) {
      EXPECT_EQ(result->package_name, "com.bomb.line");
    } else {
      EXPECT_EQ(result->version_code, "11");
    }
  }
  // VmHWM is the peak resident size since the reset, so subtracting the resident size measured
  // before the loop gives how far the two analyses raised the peak, which must stay under 128 MiB.
  const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
  EXPECT_LT(growth_kb, 128 * 1024) << "peak resident growth " << growth_kb << " kB";
}

}  // namespace
}  // namespace kestrava
