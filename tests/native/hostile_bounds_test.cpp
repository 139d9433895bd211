// Hostile input whose harm is its size or its depth: bundles whose directory records share one
// manifest, whose entries overlap or are far too many, whose manifests pile up permission names
// or cannot be decoded, files far larger than a whole read may answer (whole or as one endless
// line), repeated keys under a long key, members nested deeper than a recursive copy survives,
// odd window-state files, a later launch with megabytes of arguments, and event payloads nested
// deeper than a recursive writer survives. Each row names the input, the answer it must get, and
// the time and peak memory it may cost at most (generous bounds: the faults these rows catch cost
// minutes and gigabytes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "bundle/bundle_analysis.h"
#include "bundle/manifest_scan.h"
#include "connections/access_token.h"
#include "connections/notion_api.h"
#include "connections/service_account_key.h"
#include "fakes/cost.h"
#include "fakes/fake_support.h"
#include "fakes/google_session.h"
#include "fakes/invoke_runner.h"
#include "fakes/log_capture.h"
#include "fakes/peak_memory.h"
#include "fakes/running_instance.h"
#include "fakes/zip_fixture.h"
#include "main/app_state.h"
#include "main/commands.h"
#include "main/dispatch.h"
#include "main/task_runtime.h"
#include "net/json_reader.h"
#include "publishing/play_records.h"
#include "shell/dialogs.h"
#include "shell/facilities/dialog/dialog_facility.h"
#include "shell/facilities/event/event_facility.h"
#include "shell/facilities/facility_set.h"
#include "shell/facilities/fs/fs_facility.h"
#include "shell/facilities/single_instance/single_instance.h"
#include "shell/facilities/updater/manifest.h"
#include "shell/facilities/window_state/window_state.h"
#include "shell/facility_registry.h"
#include "shell/facility_slots.h"
#include "shell/ipc.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bounds below multiply this: for example, 64 * kMiB = 65,536 kB, which is 64 MiB of growth in
// the peak.
constexpr long kMiB = 1024;  // in kB, as /proc/self/status counts

// The cost limits of one row: wall time for the measured work, and how far the peak resident size
// may rise, in kB.
struct Bound {
  Clock::duration time;
  long peak_kb;  // growth of the peak resident size
};

// Runs `work` and checks what it cost against `bound`.
template <typename Work>
void expect_within(const Bound& bound, const std::string& what, Work&& work) {
  // Hands the work to fakes::expect_cost_within with both limits, naming the row by `what` in any
  // failure.
  fakes::expect_cost_within(what, bound.time, bound.peak_kb, std::forward<Work>(work));
}

// ---- bundles --------------------------------------------------------------------------------

// The page's answer to an own command, as the bridge hands it over: {"ok":...} or {"error":"..."}.
class Commands {
 public:
  // Sends the command as the page would, through invoke_handler. It answers "no such command" when
  // the handler refuses the name. The promise is shared with the callback, so it stays alive if
  // the callback runs after call has given up waiting.
  std::string call(const std::string& command, Json args) {
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    if (!invoke_handler(command, std::move(args),
                        [done](CommandResult result) { done->set_value(std::move(result)); },
                        CommandContext{state_, endpoints_}, runtime_))
      return "no such command";
    // A hung command fails its row after two minutes, with a text that no expected answer equals,
    // instead of stopping the whole test.
    if (answer.wait_for(120s) != std::future_status::ready) return "no answer within two minutes";
    return shell::reply_text(answer.get());
  }

 private:
  // These live as long as the Commands object, so successive calls share one app state. For
  // example, a path set by set_service_account_path is seen by a later read_service_account_info.
  AppState state_;
  Endpoints endpoints_;
  TaskRuntime runtime_;
};

// `head`, then `mib` blocks of about 1 MiB of `line` over and over, then the closing tag:
// megabytes of manifest text in a few kilobytes of deflated data.
fixtures::DeflateBomb manifest_text(std::string_view head, std::string_view line, std::uint64_t mib) {
  // Fits whole copies of `line` into at most 1 MiB. For the 51-byte comment line that is 20,560
  // copies, or 1,048,560 bytes. deflate_bomb then repeats the block `mib` times between the head
  // and the closing tag, so 64 blocks give about 67.1 MB of text.
  std::string block;
  while (block.size() + line.size() <= (1u << 20)) block += line;
  return fixtures::deflate_bomb(head, block, mib, "</manifest>\n");
}

// The manifest entry at index 0 and `records` - 1 more directory records pointing at it.
std::vector<fixtures::ZipFixtureEntry> shared_by(const fixtures::DeflateBomb& manifest, int records) {
  // Entry 0 carries the real compressed manifest. Entries 1 and up are alias records pointing at
  // entry 0's data. A reader that expanded each record would scan the 64 MiB once per record.
  std::vector<fixtures::ZipFixtureEntry> entries{
      fixtures::bomb_entry("base/manifest/AndroidManifest.xml", manifest)};
  for (int i = 1; i < records; ++i)
    entries.push_back(fixtures::alias_entry("feature" + std::to_string(i) + "/manifest/AndroidManifest.xml", 0));
  return entries;
}

// One uses-permission element per line, with the name written verbatim, whatever its length.
std::string permission_line(std::string_view name) {
  return "  <uses-permission android:name=\"" + std::string(name) + "\"/>\n";
}

// The exact reply analyze_aab gives for a successful analysis of these manifests. versionCode is
// the empty text because none of them declares one.
std::string analysis_answer(std::string_view package, std::string_view version_name,
                            const std::vector<std::string>& permissions) {
  Json record = Json::object();
  record["packageName"] = package;
  record["versionCode"] = "";
  record["versionName"] = version_name;
  record["permissions"] = permissions;
  // reply_text treats a plain value as a success and wraps it as {"ok":...}.
  return shell::reply_text(std::move(record));
}

// One archive row: the entries to write, the exact reply expected, the cost bound, and the ZIP
// options (ZIP64 for one row).
struct BundleCase {
  std::string what;
  std::vector<fixtures::ZipFixtureEntry> entries;
  std::string answer;
  Bound bound;
  fixtures::ZipFixtureOptions options = {};
};

// Every archive is written and size-checked first. Then each is analyzed through one Commands
// object, and only the command call is measured.
TEST(HostileBundles, SharedEntriesAreRefusedAndScanningStaysBounded) {
  // The reader refuses shared data and names the first pair of records that share a local header:
  // here 0 and 1, since every alias points at entry 0.
  const std::string shared_error =
      R"({"error":"Invalid AAB archive: entries 0 and 1 share one local header"})";
  const auto filler = manifest_text("<manifest package=\"com.shared\">\n",
                                    "  <!-- nothing to see here, only bytes to scan -->\n", 64);
  const auto camera_bomb = manifest_text("<manifest package=\"com.bomb\">\n",
                                         permission_line("android.permission.CAMERA"), 64);
  // More than 63 MiB of text in less than 256 KiB of compressed data. That ratio is what makes
  // each shared record costly when it is expanded.
  ASSERT_GT(filler.size, 63u << 20);
  ASSERT_LT(filler.compressed.size(), 256u << 10);

  // Five copies of the permission bomb, each its own local entry and each a little over the cap
  // of one entry, naming its own version: two copies fill what one bundle may scan.
  std::vector<fixtures::ZipFixtureEntry> five_copies;
  // Each copy has 65 blocks and a versionName equal to its number. The expected answer names
  // version "2" and CAMERA once, so the second copy is the last one read and repeated names are
  // listed once.
  for (int copy = 1; copy <= 5; ++copy) {
    const auto bomb = manifest_text(
        "<manifest package=\"com.bomb\" android:versionName=\"" + std::to_string(copy) + "\">\n",
        permission_line("android.permission.CAMERA"), 65);
    five_copies.push_back(fixtures::bomb_entry("m" + std::to_string(copy) + "/AndroidManifest.xml", bomb));
  }

  // Twenty thousand different names, again and again.
  std::string many_names;
  std::vector<std::string> first_names;
  // The names run from X00000 to X19999. first_names keeps the first kMaxPermissions of them in
  // order, which is the list the answer must hold.
  for (int i = 0; i < 20000; ++i) {
    char name[40];
    // Each name is 25 characters, well within the 40-byte buffer.
    std::snprintf(name, sizeof name, "android.permission.X%05d", i);
    many_names += permission_line(name);
    if (first_names.size() < bundle::kMaxPermissions) first_names.push_back(name);
  }
  // Eight repetitions of the 20,000-line text, so every name appears eight times.
  const auto names_bomb = fixtures::deflate_bomb("<manifest package=\"com.names\">\n", many_names, 8, "</manifest>\n");

  // One name exactly at the byte cap, which is kept, and one a byte over it, which is dropped. The
  // second copy of `longest` repeats a kept name, so the answer is {longest, "p.kept"}.
  const std::string longest(bundle::kMaxPermissionBytes, 'a');
  const std::string too_long(bundle::kMaxPermissionBytes + 1, 'b');
  const std::string long_names = "<manifest package=\"com.long\">\n" + permission_line(longest) +
                                 permission_line(too_long) + permission_line("p.kept") +
                                 permission_line(longest) + "</manifest>\n";

  fixtures::ZipFixtureOptions zip64;
  zip64.zip64 = true;
  // quick rows must be refused or answered within 2 s and 16 MiB. scanning rows decompress real
  // data and may take 60 s and 64 MiB.
  const Bound quick{2s, 16 * kMiB};
  const Bound scanning{60s, 64 * kMiB};
  // The row whose shared record points at a dex entry is refused too, with entries 1 and 2 named.
  // The sharing check covers records the manifest scan would never expand.
  const std::vector<BundleCase> cases{
      {"100 records sharing one 64 MiB manifest", shared_by(filler, 100), shared_error, quick},
      {"1,000 records sharing it", shared_by(filler, 1000), shared_error, quick},
      {"three ZIP64 records sharing it", shared_by(filler, 3), shared_error, quick, zip64},
      {"a permission bomb shared by 5 records", shared_by(camera_bomb, 5), shared_error, quick},
      {"a permission bomb shared by 20 records", shared_by(camera_bomb, 20), shared_error, quick},
      {"records sharing an entry that is never scanned",
       {fixtures::zip_entry("base/manifest/AndroidManifest.xml", "<manifest package=\"com.a\">\n"),
        fixtures::zip_entry("base/dex/classes.dex", "dex"), fixtures::alias_entry("base/dex/classes2.dex", 1)},
       R"({"error":"Invalid AAB archive: entries 1 and 2 share one local header"})", quick},
      {"a permission bomb in 5 entries of its own: each name once, two entries scanned", five_copies,
       analysis_answer("com.bomb", "2", {"android.permission.CAMERA"}), scanning},
      {"20,000 different names: the first 1,000 are listed",
       {fixtures::bomb_entry("base/manifest/AndroidManifest.xml", names_bomb)},
       analysis_answer("com.names", "", first_names), scanning},
      {"a name longer than the cap is dropped",
       {fixtures::zip_entry("AndroidManifest.xml", long_names, fixtures::kDeflate)},
       analysis_answer("com.long", "", {longest, "p.kept"}), quick},
  };

  fakes::TempDir dir;
  std::vector<stdfs::path> files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    files.push_back(dir.file("bundle-" + std::to_string(i) + ".aab"));
    fixtures::write_zip_file(files.back(), cases[i].entries, cases[i].options);
    // Every archive stays under 2 MiB on disk, so any cost measured comes from what the reader
    // expands, not from the file's size.
    EXPECT_LT(stdfs::file_size(files.back()), 2u << 20) << cases[i].what;
  }
  Commands commands;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    std::string answer;
    expect_within(c.bound, c.what, [&] {
      answer = commands.call("analyze_aab", Json{{"aabPath", files[i].string()}});
    });
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

// The analysis's answer under `limits`, as the bridge would hand it over.
std::string analysis_with(const stdfs::path& path, const bundle::ArchiveLimits& limits) {
  // Analyzes with the caller's limits. A failure goes through fail(), so the reply has the same
  // {"error":...} shape the command gives.
  auto fields = bundle::analyze_bundle(path.string(), nullptr, limits);
  if (!fields) return shell::reply_text(fail(std::move(fields.error())));
  return shell::reply_text(bundle::bundle_analysis_json(*fields));
}

std::string error_answer(const std::string& text) { return shell::reply_text(fail(text)); }

// A manifest entry whose data no decoder of its method takes, beside a base/ entry (so that an
// empty analysis would still name a package).
std::function<void(const stdfs::path&)> unreadable_manifest(std::uint16_t method, std::string compressed) {
  // The lambda copies method and data, so the writer stays usable after this function returns. The
  // entry is built from plain text and then given the supplied bytes, so its header names the
  // method while its data cannot be decoded.
  return [method, compressed](const stdfs::path& path) {
    auto manifest = fixtures::zip_entry("AndroidManifest.xml", "package=\"com.unread\"\n", method);
    manifest.compressed = compressed;
    fixtures::write_zip_file(path, {manifest, fixtures::zip_entry("base/x", "x")});
  };
}

// An XZ stream whose block asks for a 4 GiB dictionary: its LZMA2 property byte set to 40, and
// the block header's checksum made to match.
std::string xz_with_4_gib_dictionary() {
  // Starts from a real XZ stream of the text, so everything except the patched byte is valid as
  // the encoder wrote it.
  std::string xz = fixtures::compress_for_zip(fixtures::kXz, "package=\"com.xz\"\n");
  // Stream header (12 bytes), then the block header: size 12, no sizes, one LZMA2 filter.
  EXPECT_EQ(xz.substr(12, 4), std::string("\x02\x00\x21\x01", 4));
  xz[16] = 40;
  // The CRC32 covers the eight header bytes at offsets 12 to 19 and is stored low byte first at 20
  // to 23. The patched header therefore passes its own check and fails only on the dictionary
  // size.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(xz.data() + 12), 8);
  for (int i = 0; i < 4; ++i) xz[20 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return xz;
}

// A Zstandard frame declaring a 2 GiB window, holding one raw block.
std::string zstd_with_2_gib_window() {
  const std::string text = "package=\"com.zstd\"\n";
  // The text is 19 bytes, so the block header is 19 << 3 | 1 = 153, written below as the three
  // bytes 153, 0, 0, low byte first.
  const std::uint32_t block = static_cast<std::uint32_t>(text.size()) << 3 | 1;  // last, raw
  std::string frame("\x28\xB5\x2F\xFD\x00", 5);
  // The window byte keeps the exponent less 10 in its top five bits: (31 - 10) << 3 = 168, which
  // asks for a window of 2^31 bytes.
  frame += static_cast<char>((31 - 10) << 3);  // window log 31
  for (int i = 0; i < 3; ++i) frame += static_cast<char>((block >> (8 * i)) & 0xFF);
  return frame + text;
}

// One file row: `write` builds the file at a path, and `answer` is the exact reply expected.
struct FileCase {
  std::string what;
  std::function<void(const stdfs::path&)> write;
  std::string answer;
  Bound bound;
  // Read with these limits instead of through the command with the real ones.
  std::optional<bundle::ArchiveLimits> limits = std::nullopt;
};

TEST(HostileBundles, OverlappingDataHugeDirectoriesAndUnreadableManifestsAreRefused) {
  const Bound quick{2s, 16 * kMiB};
  const Bound scanning{60s, 64 * kMiB};
  auto manifest_names = [](int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("m" + std::to_string(i) + "/AndroidManifest.xml");
    return names;
  };
  const auto filler = manifest_text("<manifest package=\"com.shared\">\n",
                                    "  <!-- nothing to see here, only bytes to scan -->\n", 64);
  const std::string shared_error =
      error_answer("Invalid AAB archive: entries 0 and 1 share one local header");
  const std::string overlap_error =
      error_answer("Invalid AAB archive: entries 0 and 1 overlap in the file");

  // A manifest longer than the entry cap, the cap falling inside a permission name.
  const std::string line = permission_line("android.permission.CAMERA");
  // The offset inside the line where the cap must fall: 27 bytes up to name=", 6 for name="
  // itself, and 7 for "android", giving 40. The line is 62 bytes long.
  const std::size_t cut_in_line = line.find("name=\"") + 6 + std::string_view("android").size();
  std::string head = "<manifest package=\"com.cut\">\n<!--";
  // Pads the XML comment until head plus the 4-byte "-->\n" leaves the cap at offset 40 of some
  // copy of the line, that is, inside a name.
  while ((head.size() + 4) % line.size() !=
         (bundle::kMaxManifestEntryBytes - cut_in_line) % line.size())
    head += ' ';
  head += "-->\n";
  // 65 blocks run past the entry cap. The expected answer still lists only the whole CAMERA name,
  // so the name cut by the cap is not reported.
  const auto cut_manifest = manifest_text(head, line, 65);

  // Two stored manifests of 4,000 bytes each.
  std::string padded = "<manifest package=\"com.small\">\n";
  // Pads with spaces to 4,000 bytes. The entries are stored, so each counts 4,000 compressed bytes
  // and two count 8,000. A cap of 6,000 therefore refuses the pair, and a cap of 8,000 admits it.
  padded.resize(4000, ' ');
  const std::vector<fixtures::ZipFixtureEntry> two_manifests{
      fixtures::zip_entry("a/AndroidManifest.xml", padded),
      fixtures::zip_entry("b/AndroidManifest.xml", padded)};

  // Used only by rows that give limits. Those rows call the analysis directly instead of the
  // command.
  bundle::ArchiveLimits thousand_entries;
  thousand_entries.max_entries = 1000;
  auto compressed_cap = [](std::uint64_t bytes) {
    bundle::ArchiveLimits limits;
    limits.max_compressed_bytes = bytes;
    return limits;
  };
  // The reply for an archive that names no package, version or permission, as empty entries give.
  const std::string empty_record = analysis_answer("", "", {});

  const std::vector<FileCase> cases{
      {"200 local headers 30 bytes apart on one 50 MB stream",
       [&](const stdfs::path& path) {
         // The expected error names entries 0 and 1, the first overlapping pair.
         fixtures::write_overlapping_zip(path, manifest_names(200), 10'000'000, 'x');
       },
       overlap_error, quick},
      {"1,000 such headers on a 5 MB stream",
       [&](const stdfs::path& path) {
         fixtures::write_overlapping_zip(path, manifest_names(1000), 1'000'000, 'x');
       },
       overlap_error, quick},
      {"200 records sharing one manifest, one name holding a NUL",
       [&](const stdfs::path& path) {
         auto entries = shared_by(filler, 200);
         // The explicit length of 38 keeps the NUL and the 20 bytes after it. A plain C string
         // would end at the NUL.
         entries[5].name = std::string("feature5/manifest\0/AndroidManifest.xml", 38);
         fixtures::write_zip_file(path, entries);
       },
       shared_error, quick},
      {"200 records sharing one manifest, one byte after the end record",
       [&](const stdfs::path& path) {
         fixtures::write_zip_file(path, shared_by(filler, 200));
         // A byte after the end record. The archive is still read far enough to find the sharing
         // and refuse it.
         std::ofstream(path, std::ios::binary | std::ios::app) << 'x';
       },
       shared_error, quick},
      {"1,001 ZIP64 entries over a cap of 1,000",
       [](const stdfs::path& path) { fixtures::write_empty_entries_zip(path, 1001); },
       error_answer("Invalid AAB archive: the directory lists 1001 entries; a bundle may hold at most 1000"),
       quick, thousand_entries},
      {"1,001 entries of a plain directory over a cap of 1,000",
       [](const stdfs::path& path) {
         // The same count check on a directory without ZIP64, built from 1,001 empty stored
         // entries.
         std::vector<fixtures::ZipFixtureEntry> entries;
         for (int i = 0; i < 1001; ++i) entries.push_back(fixtures::zip_entry("e" + std::to_string(i), ""));
         fixtures::write_zip_file(path, entries);
       },
       error_answer("Invalid AAB archive: the directory lists 1001 entries; a bundle may hold at most 1000"),
       quick, thousand_entries},
      {"1,000 entries at a cap of 1,000",
       [](const stdfs::path& path) { fixtures::write_empty_entries_zip(path, 1000); }, empty_record,
       quick, thousand_entries},
      {"a ZIP64 end record claiming 4,000,000 entries",
       [](const stdfs::path& path) {
         // Writes a real three-entry ZIP64 archive, then raises the counts of its ZIP64 end record
         // in place.
         fixtures::write_empty_entries_zip(path, 3);
         // The two counts of the ZIP64 end record, which stands before its locator and the end
         // record.
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         // Counts back from the end: 22 bytes of end record, 20 of locator and 56 of ZIP64 end
         // record. This holds only because the archive has no comment. The two 8-byte counts sit
         // at offsets 24 and 32 of that record.
         const auto record = static_cast<std::streamoff>(stdfs::file_size(path)) - 22 - 20 - 56;
         for (std::streamoff field : {record + 24, record + 32}) {
           file.seekp(field);
           const std::uint64_t count = 4'000'000;
           // Writes the count low byte first, as ZIP stores numbers. The row has no limits, so the
           // error names the default cap of 200,000.
           for (int i = 0; i < 8; ++i) file.put(static_cast<char>((count >> (8 * i)) & 0xFF));
         }
       },
       error_answer("Invalid AAB archive: the directory lists 4000000 entries; a bundle may hold at most 200000"),
       quick},
      {"two 4,000-byte manifests over a cap of 6,000 compressed bytes",
       [&](const stdfs::path& path) { fixtures::write_zip_file(path, two_manifests); },
       error_answer("Invalid AAB archive: entries 0 to 1 read more compressed data than the file holds"),
       quick, compressed_cap(6000)},
      {"two 4,000-byte manifests at a cap of 8,000 compressed bytes",
       [&](const stdfs::path& path) { fixtures::write_zip_file(path, two_manifests); },
       analysis_answer("com.small", "", {}), quick, compressed_cap(8000)},
      {"a manifest cut by the entry cap inside a permission name",
       [&](const stdfs::path& path) {
         fixtures::write_zip_file(path, {fixtures::bomb_entry("AndroidManifest.xml", cut_manifest)});
       },
       analysis_answer("com.cut", "", {"android.permission.CAMERA"}), scanning},
      {"an XZ manifest asking for a 4 GiB dictionary",
       unreadable_manifest(fixtures::kXz, xz_with_4_gib_dictionary()),
       error_answer("Manifest entry AndroidManifest.xml could not be read: decoder memory limit reached"),
       quick},
      {"a Zstandard manifest asking for a 2 GiB window",
       unreadable_manifest(fixtures::kZstd, zstd_with_2_gib_window()),
       error_answer("Manifest entry AndroidManifest.xml could not be read: Frame requires too much "
                    "memory for decoding"),
       quick},
      {"an LZMA manifest with six property bytes",
       unreadable_manifest(fixtures::kLzma, std::string("\x09\x14\x06\x00\x5d\x00\x00\x10\x00\x00", 10)),
       error_answer("Manifest entry AndroidManifest.xml could not be read: unsupported LZMA header"),
       quick},
      {"a deflated manifest starting with a reserved block type",
       unreadable_manifest(fixtures::kDeflate, std::string(16, '\xFF')),
       error_answer("Manifest entry AndroidManifest.xml could not be read: Zlib error: data error"),
       quick},
      {"a bzip2 manifest with a damaged first block",
       unreadable_manifest(fixtures::kBzip2, "BZh91AY&SY" + std::string(64, '\x55')),
       error_answer("Manifest entry AndroidManifest.xml could not be read: Compressed data invalid"),
       quick},
  };

  // Each file is removed after its row, so at most one row's file is on disk at a time.
  fakes::TempDir dir;
  Commands commands;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto path = dir.file("bundle-" + std::to_string(i) + ".aab");
    c.write(path);
    std::string answer;
    expect_within(c.bound, c.what, [&] {
      // Rows with limits call analyze_bundle directly. The others go through analyze_aab with the
      // command's own limits.
      answer = c.limits ? analysis_with(path, *c.limits)
                        : commands.call("analyze_aab", Json{{"aabPath", path.string()}});
    });
    EXPECT_EQ(answer, c.answer) << c.what;
    stdfs::remove(path);
  }
}

// ---- whole-file reads ----------------------------------------------------------------------------

// A file of `size` NUL bytes that takes no room on the disk.
stdfs::path sparse_file(const fakes::TempDir& dir, const std::string& name, off_t size) {
  const auto path = dir.file(name);
  // ftruncate sets the size without writing, so the file reads back as NUL bytes while taking
  // almost no disk blocks.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

struct ReadCase {
  std::string what;
  std::string command;
  std::string path;
  std::string answer;  // the whole answer, or "" when only its size is checked
  std::size_t answer_size;
  Bound bound;
};

TEST(HostileReads, AWholeReadIsCappedAndItsAnswerWrittenOnce) {
  fakes::TempDir dir;
  // 100 << 20 is 104,857,600 bytes, three times over the 32 MiB cap.
  const std::string big = sparse_file(dir, "nul-100MiB.txt", 100 << 20).string();
  const std::string huge = sparse_file(dir, "nul-500MB.bin", 500'000'000).string();
  // A file of exactly kMaxWholeRead bytes: at the cap, so it must be read, not refused.
  const std::string at_cap = sparse_file(dir, "nul-32MiB.txt", shell::fs::kMaxWholeRead).string();
  const auto too_large = [](const std::string& path) {
    return R"({"error":"failed to read )" + path + R"(: the file is larger than 32 MiB"})";
  };
  const std::size_t cap = shell::fs::kMaxWholeRead;
  // An answer of a text of NULs holds six bytes for each ("\u0000"); the call may hold the file's
  // text beside it, and nothing more than a little working room.
  const long text_answer_kb = static_cast<long>(6 * cap / 1024);
  // Base64 of 33,554,432 bytes is 44,739,244 characters, about 43,690 kB. In the rows below, +9
  // adds the 7 bytes of {"ok":" and the 2 of "}.
  const long base64_answer_kb = static_cast<long>((cap + 2) / 3 * 4 / 1024);
  const std::vector<ReadCase> cases{
      {"read_text_file of 100 MiB of NULs", "read_text_file", big, too_large(big), 0, {2s, 16 * kMiB}},
      {"read_file of 500 MB", "read_file", huge, too_large(huge), 0, {2s, 16 * kMiB}},
      // About 3 s through the sanitizer build on a quiet machine: the bound leaves ten times that
      // and more, as the memory bound is what tells an answer written twice.
      {"read_text_file of 32 MiB of NULs", "read_text_file", at_cap, "", 6 * cap + 9,
       {60s, text_answer_kb + 32 * kMiB + 32 * kMiB}},
      {"read_file of 32 MiB", "read_file", at_cap, "", (cap + 2) / 3 * 4 + 9,
       {30s, base64_answer_kb + 32 * kMiB + 32 * kMiB}},
  };
  // One facility, with fresh admitted paths and resource table, serves all four rows.
  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                           std::make_shared<shell::ResourceTable>()};
  for (const auto& c : cases) {
    std::string answer;
    expect_within(c.bound, c.what, [&] {
      // The facility's own work, then the answer as the bridge hands it to the page.
      answer = shell::reply_text(fs.run({c.command, Json{{"path", c.path}}, "main", {{"**"}, {}}, nullptr}));
    });
    if (!c.answer.empty()) {
      EXPECT_EQ(answer, c.answer) << c.what;
      continue;
    }
    EXPECT_EQ(answer.size(), c.answer_size) << c.what;
    // A read_file answer of NUL bytes starts with "AAAA", because Base64 writes zero bits as 'A'.
    // A text answer starts with the escaped NUL.
    const std::string head = c.command == "read_file" ? R"({"ok":"AAAA)" : R"({"ok":"\u0000)";
    EXPECT_EQ(answer.substr(0, head.size()), head) << c.what;
    EXPECT_EQ(answer.substr(answer.size() - 2), "\"}") << c.what;
  }
}

TEST(HostileReads, ATextAnswerHasTheSerializersBytes) {
  std::string every_ascii;
  // All 128 ASCII codes, control characters included, beside UTF-8, an invalid byte, a cut
  // sequence and embedded NULs.
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const std::vector<std::string> texts{
      "", "plain", every_ascii, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "quote \" and \\ back",
      "bad \xFF byte", "cut \xE2\x82", std::string(3, '\0'),
  };
  for (const auto& text : texts) {
    // reply_text must give the bytes of dump with the replace handler and without ASCII escaping.
    // The failure message dumps with ASCII escaping so that it prints readably.
    EXPECT_EQ(shell::reply_text(Json(text)),
              (Json{{"ok", text}}).dump(-1, ' ', false, Json::error_handler_t::replace))
        << Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

struct LineCase {
  std::string what;
  std::string path;
  std::vector<std::string> answers;  // of read_text_file_lines_next, call by call
  Bound bound;
};

TEST(HostileReads, ALineIsCappedAsAWholeReadIs) {
  fakes::TempDir dir;
  const std::string sparse = sparse_file(dir, "nul-500MB.txt", 500'000'000).string();
  const std::string nuls = sparse_file(dir, "nul-100MiB.txt", 100 << 20).string();
  std::string longest(shell::fs::kMaxWholeRead, 'a');
  // A line of exactly the cap ended by CRLF. The expected answer is the line without the \r\n.
  const std::string at_cap = dir.write("line-32MiB.txt", longest + "\r\nend").string();
  const std::string last_at_cap = dir.write("last-line-32MiB.txt", longest).string();
  const std::string one_over = dir.write("line-32MiB-and-1.txt", longest + "a\nend").string();
  // Only the final \r\n ends the line, so the first \r counts as line content and puts the line
  // one byte over the cap.
  const std::string cr_over = dir.write("line-32MiB-and-cr.txt", longest + "\r\r\nend").string();
  const std::string far_over =
      dir.write("line-32MiB-and-60000.txt", longest + std::string(60'000, 'a') + "\nend").string();
  const auto too_long = [](const std::string& path) {
    return R"({"error":"failed to read )" + path + R"(: a line is larger than 32 MiB"})";
  };
  // The reader that refused a line is closed: the next call finds none. A line at the cap is
  // answered, held several times over on its way (the line, its text, the answer).
  const std::string closed = R"({"error":"no line reader with resource id 1"})";
  const std::vector<LineCase> cases{
      {"a 500 MB sparse file without a line break", sparse, {too_long(sparse), closed}, {30s, 128 * kMiB}},
      {"100 MiB of NULs", nuls, {too_long(nuls), closed}, {30s, 128 * kMiB}},
      {"a line of exactly 32 MiB, then a short one", at_cap,
       {R"({"ok":")" + longest + R"("})", R"({"ok":"end"})", R"({"ok":null})", closed},
       {60s, 512 * kMiB}},
      {"a last line of exactly 32 MiB without a line end", last_at_cap,
       {R"({"ok":")" + longest + R"("})", R"({"ok":null})", closed}, {60s, 512 * kMiB}},
      // Past the cap by one byte, however the line ends; nothing past it is read.
      {"a line of 32 MiB and one byte", one_over, {too_long(one_over), closed}, {30s, 128 * kMiB}},
      {"a line of 32 MiB and a carriage return before its line end", cr_over, {too_long(cr_over), closed},
       {30s, 128 * kMiB}},
      {"a line of 32 MiB and 60,000 bytes", far_over, {too_long(far_over), closed}, {30s, 128 * kMiB}},
  };
  for (const auto& c : cases) {
    shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                             std::make_shared<shell::ResourceTable>()};
    // Opening the reader is not measured; only the reads after it are.
    const auto opened = fs.run({"read_text_file_lines", Json{{"path", c.path}}, "main", {{"**"}, {}}, nullptr});
    ASSERT_TRUE(opened.has_value()) << c.what << ": " << opened.error();
    std::vector<std::string> answers;
    expect_within(c.bound, c.what, [&] {
      for (std::size_t i = 0; i < c.answers.size(); ++i)
        answers.push_back(shell::reply_text(
            fs.run({"read_text_file_lines_next", Json{{"rid", *opened}}, "main", {{"**"}, {}}, nullptr})));
    });
    ASSERT_EQ(answers.size(), c.answers.size()) << c.what;
    for (std::size_t i = 0; i < answers.size(); ++i)
      EXPECT_TRUE(answers[i] == c.answers[i]) << c.what << ", answer " << i << ": " << answers[i].substr(0, 200);
  }
}

struct HandleReadCase {
  std::string what;
  std::string path;
  std::vector<std::size_t> answered;  // bytes each read answers, read by read
  Bound bound;                        // of all the reads together
};

TEST(HostileReads, AHandleReadOf100MiBAnswersAtMostAWholeRead) {
  fakes::TempDir dir;
  const std::size_t cap = shell::fs::kMaxWholeRead;
  const std::string big = sparse_file(dir, "nul-100MiB.bin", 100 << 20).string();
  const std::string small = dir.write("ten.bin", "0123456789").string();
  const long base64_answer_kb = static_cast<long>((cap + 2) / 3 * 4 / 1024);
  // A read holds its bytes, their Base64 text and the answer's text: about 120 MB at the cap,
  // where 100 MiB read whole would hold more than 360 MB.
  const Bound at_cap{30s, 32 * kMiB + 2 * base64_answer_kb + 32 * kMiB};
  const std::vector<HandleReadCase> cases{
      {"100 MiB asked of a 100 MiB file", big, {cap, cap, cap, (100u << 20) - 3 * cap, 0}, at_cap},
      {"100 MiB asked of a 10-byte file", small, {10, 0}, at_cap},
  };
  for (const auto& c : cases) {
    shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                             std::make_shared<shell::ResourceTable>()};
    const auto opened = fs.run({"open", Json{{"path", c.path}, {"options", {{"read", true}}}}, "main",
                                {{"**"}, {}}, nullptr});
    ASSERT_TRUE(opened.has_value()) << c.what << ": " << opened.error();
    for (std::size_t i = 0; i < c.answered.size(); ++i) {
      std::string answer;
      expect_within(c.bound, c.what + ", read " + std::to_string(i), [&] {
        answer = shell::reply_text(fs.run({"read", Json{{"rid", *opened}, {"len", 100u << 20}}, "main",
                                           {{"**"}, {}}, nullptr}));
      });
      // The size of the Base64 text. For example, 10 bytes give 16 characters, so the whole answer
      // is 25 bytes.
      const std::size_t base64 = (c.answered[i] + 2) / 3 * 4;
      EXPECT_EQ(answer.size(), base64 + 9) << c.what << ", read " << i << ": " << answer.substr(0, 100);
      EXPECT_EQ(answer.substr(0, 7), R"({"ok":")") << c.what;
    }
  }
}

struct FolderCase {
  std::string what;
  std::size_t entries;
  std::string answer;  // the error, or "" when all entries are listed
};

TEST(HostileReads, AFolderIsListedUpToItsEntryCap) {
  const std::size_t cap = shell::fs::kMaxFolderEntries;
  fakes::TempDir dir;
  const std::vector<FolderCase> cases{
      {"a folder of exactly the cap", cap, ""},
      {"a folder of one entry past the cap", cap + 1, "it holds more than 10000 entries"},
      {"a folder of three times the cap", 3 * cap, "it holds more than 10000 entries"},
  };
  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                           std::make_shared<shell::ResourceTable>()};
  for (const auto& c : cases) {
    const auto folder = dir.file("folder-" + std::to_string(c.entries));
    stdfs::create_directories(folder);
    // Opening a stream and dropping it at once creates each empty file.
    for (std::size_t i = 0; i < c.entries; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
    CommandResult listed;
    expect_within({60s, 64 * kMiB}, c.what, [&] {
      listed = fs.run({"read_dir", Json{{"path", folder.string()}}, "main", {{"**"}, {}}, nullptr});
    });
    if (c.answer.empty()) {
      ASSERT_TRUE(listed.has_value()) << c.what << ": " << listed.error();
      // A listing at the cap holds every entry, one per file.
      EXPECT_EQ(listed->size(), c.entries) << c.what;
    } else {
      ASSERT_FALSE(listed.has_value()) << c.what;
      EXPECT_EQ(listed.error(), "failed to read folder " + folder.string() + ": " + c.answer) << c.what;
    }
  }
}

// ---- the window-state file -------------------------------------------------------------------------

// `count` complete entries, about 45 bytes each.
std::string state_entries(std::size_t count) {
  // Every entry has the same geometry under a distinct name: w0, w1, and so on.
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i)
    text += (i == 0 ? "\"w" : ",\"w") + std::to_string(i) + R"(":{"width":800,"height":600,"x":1,"y":2})";
  return text + "}";
}

struct StateFileCase {
  std::string what;
  std::function<void(const stdfs::path&)> make;  // puts the case's thing at the file's path
  // The note logged for the file at `path`; empty when the file is read.
  std::function<std::string(const std::string& path)> note;
  std::size_t kept;  // entries read from it
};

TEST(HostileWindowState, AnOddFileGivesTheDefaultsAtOnce) {
  const std::string defaults = "; the windows start with their default geometry";
  const auto not_regular = [&](const std::string& path) {
    return "window state not read: " + path + " is not a regular file" + defaults;
  };
  const auto too_large = [&](const std::string& path) {
    return "window state not read: " + path + ": the file is larger than 1 MiB" + defaults;
  };
  const auto write = [](std::string text) {
    return [text = std::move(text)](const stdfs::path& file) { std::ofstream(file, std::ios::binary) << text; };
  };
  const std::vector<StateFileCase> cases{
      {"a FIFO", [](const stdfs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular, 0},
      {"a link to /dev/zero", [](const stdfs::path& file) { stdfs::create_symlink("/dev/zero", file); },
       not_regular, 0},
      {"a folder", [](const stdfs::path& file) { stdfs::create_directory(file); },
       [&](const std::string& path) { return "window state not read: " + path + ": Is a directory" + defaults; },
       0},
      {"a 1 GB sparse file",
       [](const stdfs::path& file) {
         std::ofstream{file};
         // Extends the file sparsely to 1 GB, so the row costs no disk space and must be refused
         // by size alone.
         stdfs::resize_file(file, 1'000'000'000);
       },
       too_large, 0},
      {"100,000 entries (4.5 MB)", write(state_entries(100'000)), too_large, 0},
      {"65 entries", write(state_entries(65)),
       [&](const std::string&) { return "window state not used: 65 entries, more than the 64 kept" + defaults; },
       0},
      {"64 entries are read", write(state_entries(64)), [](const std::string&) { return std::string(); }, 64},
  };
  fakes::TempDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Each row gets its own folder under the state file's name, so no row sees another row's file.
    const auto file = dir.file(std::to_string(i)) / window_state::kFileName;
    stdfs::create_directories(file.parent_path());
    c.make(file);
    fakes::LogCapture log;
    window_state::States states;
    expect_within({10s, 16 * kMiB}, c.what, [&] {
      // Loads on another thread, so a load that blocks can be detected after 10 s instead of
      // hanging the test.
      auto loading = std::async(std::launch::async, [&] { return window_state::load(file); });
      if (loading.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << c.what << ": the state file holds the window back";
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);  // lets a FIFO's reader go
        if (writer >= 0) ::close(writer);
      }
      // Waits for the load in every case. In the FIFO case the writer opened above has already let
      // it finish.
      states = loading.get();
    });
    EXPECT_EQ(states.size(), c.kept) << c.what;
    const std::string note = c.note(file.string());
    const std::string logged = log.text();
    // When no note is expected, nothing mentioning window state may be logged at all.
    if (note.empty()) EXPECT_EQ(logged.find("window state"), std::string::npos) << c.what << ": " << logged;
    else EXPECT_NE(logged.find("[warning] " + note), std::string::npos) << c.what << ": " << logged;
  }
}

// ---- a later launch with megabytes of arguments ----------------------------------------------------

struct HandoverCase {
  std::string what;
  std::vector<std::string> args;  // after the program's own name
  std::size_t handed;             // how many of them arrive, whole
};

TEST(HostileHandover, EveryLaunchIsHandedOverWhateverItsArguments) {
  const auto copies = [](std::size_t count, std::size_t length, char c) {
    return std::vector<std::string>(count, std::string(length, c));
  };
  const std::vector<HandoverCase> cases{
      {"10 arguments of 120,000 characters (1.2 MB)", copies(10, 120'000, 'a'), 8},
      {"8 of them fit whole", copies(8, 120'000, 'b'), 8},
      {"control characters, written six times as long", copies(3, 100'000, '\x01'), 1},
      {"one argument longer than a whole hand-over", copies(1, 1'100'000, 'c'), 0},
  };
  fakes::RunningInstance first;
  ASSERT_EQ(first.claimed(), single_instance::SingleInstance::Claim::first);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // args start with the program's name, and cwd is the folder the later launch reports.
    single_instance::Handover mine{{"kestrava"}, "/home/someone"};
    mine.args.insert(mine.args.end(), c.args.begin(), c.args.end());
    fakes::LogCapture log;
    expect_within({10s, 64 * kMiB}, c.what, [&] {
      single_instance::SingleInstance later(first.names());
      EXPECT_EQ(later.claim(mine, nullptr), single_instance::SingleInstance::Claim::handed_over) << c.what;
      EXPECT_TRUE(first.wait_for(i + 1, 10s)) << c.what;
    });
    // Stops when this launch did not arrive, since latest() would otherwise hold an earlier row's
    // hand-over.
    if (first.count() != i + 1) break;
    const auto got = first.latest();
    EXPECT_EQ(got.cwd, "/home/someone") << c.what;
    // The expected arguments are the program name followed by the first `handed` arguments, each
    // whole.
    const std::vector<std::string> expected(mine.args.begin(), mine.args.begin() + 1 + static_cast<std::ptrdiff_t>(c.handed));
    EXPECT_TRUE(got.args == expected) << c.what << ": " << got.args.size() << " arguments arrived";
    const std::string note = "[warning] single instance: the arguments are too long to hand over whole; the first " +
                             std::to_string(1 + c.handed) + " of " + std::to_string(mine.args.size()) +
                             " are handed over";
    if (c.handed == c.args.size()) EXPECT_EQ(log.text().find("single instance"), std::string::npos) << c.what;
    else EXPECT_NE(log.text().find(note), std::string::npos) << c.what << ": " << log.text();
  }
}

// ---- event payloads --------------------------------------------------------------------------------

// Delivers events the way the GTK host does: the page's script is written at once.
struct ScriptHost : shell::Host {
  std::vector<std::string> scripts;
  Endpoints endpoints_value;
  DataDirs dirs_value;
  // Runs each task at once on the calling thread, so an emit is written before handle returns.
  void post(std::function<void()> task) override { task(); }
  // Ignores the delay and runs the task at once, for the same reason.
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  shell::Window* window(std::string_view) override { return nullptr; }
  // Records the whole script text, so the test can compare it byte for byte with the payload as
  // sent.
  void emit(std::string_view event, Json payload) override {
    scripts.push_back(shell::event_script(event, payload));
  }
  void exit(int) override {}
  void restart() override {}
  const Endpoints& endpoints() const override { return endpoints_value; }
  const DataDirs& dirs() const override { return dirs_value; }
};

// A depth of n gives 2n characters: n '[' followed by n ']'.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

struct EventCase {
  std::string what;
  std::string payload;  // as the page's message carries it, and as the script must carry it
};

TEST(HostileEvents, APayloadIsWrittenHoweverDeeplyItNests) {
  const std::vector<EventCase> cases{
      {"50,000 nested arrays", nested_arrays(50000)},
      {"50,000 nested objects", nested_objects(50000)},
      {"200,000 nested arrays", nested_arrays(200000)},
      {"a 100,000-deep member before another member", R"({"rows":)" + nested_arrays(100000) + R"(,"count":1})"},
      {"a drop with every kind of value",
       R"({"type":"drop","paths":["/tmp/caf\u00e9 \"x\".png","\ud83d\ude00"],"position":{"x":1.5,"y":-2},)"
       R"("none":null,"empty":[],"also":{},"ok":true,"big":18446744073709551615,"small":-1e-07})"},
  };
  // The key inside the message must match the key passed to parse_ipc_message, or the message is
  // refused.
  const std::string key = "0123456789abcdef0123456789abcdef";
  for (const auto& c : cases) {
    ScriptHost host;
    shell::events::EventFacility events(host);
    std::optional<CommandResult> reply;
    // The bound allows up to 512 MiB for holding a 200,000-level tree and writing it out again.
    expect_within({10s, 512 * kMiB}, c.what, [&] {
      auto message = shell::parse_ipc_message(
          R"({"key":")" + key + R"(","cmd":"plugin:event|emit","args":{"event":"deep","payload":)" +
              c.payload + "}}",
          key);
      ASSERT_TRUE(message) << c.what;
      // Hands emit the parsed args with an empty fourth member. The callback stores the result so
      // it can be checked after the measured work.
      events.handle({"emit", std::move(message->args), "main", {}, [&](CommandResult r) { reply = std::move(r); }});
    });
    ASSERT_TRUE(reply && reply->has_value()) << c.what;
    // Exactly one script is written for each emit.
    ASSERT_EQ(host.scripts.size(), 1u) << c.what;
    EXPECT_TRUE(host.scripts[0] == "window.__KESTRAVA_IPC__ && window.__KESTRAVA_IPC__.__emit(\"deep\", " +
                                       c.payload + ");")
        << c.what << ": " << host.scripts[0].substr(0, 200);
  }
}


// ---- repeated keys under a long key --------------------------------------------------------------

constexpr std::string_view kIpcKey = "0123456789abcdef0123456789abcdef";

// A 400,000-character key over 3,000 objects that each give one key twice (444 kB), then
// `members`: noting each repeat by a pointer that spells out the long key cost 1.2 GB.
std::string long_key_over_repeats(std::string_view members) {
  // The long key plus 3,000 copies of the 13-character object and 2,999 commas come to about
  // 442,000 bytes before `members`.
  std::string text = "{\"" + std::string(400000, 'k') + "\":[";
  for (int i = 0; i < 3000; ++i) text += i == 0 ? R"({"a":1,"a":2})" : R"(,{"a":1,"a":2})";
  return text + "]," + std::string(members) + "}";
}

struct ReaderCase {
  std::string what;
  std::string members;  // what the reader looks for, beside the long key
  std::function<std::string(const std::string& text)> read;
  std::string answer;
};

std::string answer_of(CommandResult result) { return shell::reply_text(std::move(result)); }

net::HttpResponse reply_of(std::string body) {
  net::HttpResponse response;
  response.status = 200;
  response.body = std::move(body);
  return response;
}

TEST(HostileRepeatedKeys, ALongKeyAboveManyRepeatsIsReadInLinearTimeAndMemory) {
  fakes::TempDir dir;
  Commands commands;
  // The pointer to the repeated "a" in the last array element, under the 400,000-character key.
  const std::string pointer = "/" + std::string(400000, 'k') + "/2999/a";
  const std::vector<ReaderCase> cases{
      {"the reader", R"("x":1)",
       [&](const std::string& text) {
         auto document = net::read_json(text);
         if (!document) return document.error();
         // The reader must still note the repeat at this pointer while staying within the row's
         // cost.
         return std::string(document->duplicate_keys.contains(pointer) ? "the last repeat is noted" : "not noted");
       },
       "the last repeat is noted"},
      {"a key file through read_service_account_info", R"("client_email":"a@example.com","project_id":"p")",
       [&](const std::string& text) {
         // Writes the key file and then reads it through two commands on the same Commands, which
         // share the path just set.
         commands.call("set_service_account_path", Json{{"path", dir.write("key.json", text).string()}});
         return commands.call("read_service_account_info", Json::object());
       },
       R"({"ok":{"clientEmail":"a@example.com","projectId":"p"}})"},
      {"a key file through the token fetch's reader", R"("client_email":"a@example.com")",
       [](const std::string& text) {
         auto key = google::parse_service_account_key(text);
         return key ? "read" : key.error();
       },
       "missing field `private_key`"},
      {"a token reply", R"("access_token":"t","expires_in":3600)",
       [](const std::string& text) {
         // reply_of gives the body a 200 status, so only the body's reading is tested.
         auto grant = google::parse_token_reply(reply_of(text));
         return grant ? grant->access_token : grant.error();
       },
       "t"},
      {"a Notion reply", R"("id":"page-1","url":"https://example.com/p")",
       [](const std::string& text) { return answer_of(notion::parse_create_page_reply(reply_of(text))); },
       R"({"ok":{"pageId":"page-1","url":"https://example.com/p"}})"},
      {"an update manifest", R"("version":"1.2.3","platforms":{})",
       [](const std::string& text) {
         auto manifest = shell::updater::parse_manifest(text);
         return manifest ? manifest->version : manifest.error();
       },
       "1.2.3"},
      {"a track reply", R"("track":"production","releases":[])",
       [](const std::string& text) {
         auto track = records::read_track(text);
         return track ? *track->track : track.error();
       },
       "production"},
      {"a page message", R"("key":"0123456789abcdef0123456789abcdef","cmd":"plugin:app|version")",
       [](const std::string& text) {
         // The message key matches kIpcKey. The long key member is extra and must not stop cmd
         // being read.
         auto message = shell::parse_ipc_message(text, kIpcKey);
         return message ? message->cmd : "refused";
       },
       "plugin:app|version"},
  };
  for (const auto& c : cases) {
    const std::string text = long_key_over_repeats(c.members);
    // All eight texts stay under 450,000 bytes. Each must be read within 2 s and 64 MiB of growth.
    ASSERT_LT(text.size(), 450'000u);
    std::string answer;
    expect_within({2s, 64 * kMiB}, c.what, [&] { answer = c.read(text); });
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

// ---- deep members -----------------------------------------------------------------------------------

struct DeepCase {
  std::string what;
  std::function<std::string()> run;
  std::string answer;
};

// A member nested `depth` levels deep, then another member: growing the object's member vector
// for the second copied the first, recursively, and overflowed the stack.
std::string deep_then(std::size_t depth, std::string_view name, std::string_view after) {
  // One member of `depth` nested arrays, a comma, then `after`, all inside one object.
  return R"({")" + std::string(name) + R"(":)" + nested_arrays(depth) + "," + std::string(after) + "}";
}

std::string page_message(std::string_view cmd, const std::string& args) {
  return R"({"key":")" + std::string(kIpcKey) + R"(","cmd":")" + std::string(cmd) + R"(","args":)" + args + "}";
}

TEST(HostileDepth, ADeepMemberBeforeAnotherIsReadOrRefusedWithoutACrash) {
  // 50,000 nested arrays under "x", then the packageName that the page's reader must still find.
  const std::string probe = deep_then(50000, "x", R"("packageName":"com.probe.app")");
  const std::string no_key = "Service account path not set";
  Commands commands;
  fakes::TempDir dir;
  const std::vector<DeepCase> cases{
      {"the page's reader", [&] {
         // With kPageMessage the reader takes the deep member. The default reader refuses it at
         // column 517, the 512th '[' after the five characters {"x":.
         auto document = net::read_json(probe, net::kPageMessage);
         return document ? document->value["packageName"].get<std::string>() : document.error();
       }, "com.probe.app"},
      {"the reader of replies and files", [&] {
         auto document = net::read_json(probe);
         return document ? "read" : document.error();
       }, "recursion limit exceeded at line 1 column 517"},
      {"a page message to an own command", [&] {
         // The deep member travels with the message to check_app_exists. The command answers its
         // usual error, since no key path is set.
         auto message = shell::parse_ipc_message(page_message("check_app_exists", probe), kIpcKey);
         if (!message) return std::string("refused");
         return commands.call(message->cmd, std::move(message->args));
       }, R"({"error":")" + no_key + R"("})"},
      {"kestrava-invoke", [&] {
         // The same probe through the invoke program's own argument reader, with no endpoints
         // given.
         auto answers = fakes::run_invoke(dir, Json::object(), {"check_app_exists " + probe});
         return answers.size() == 1 ? answers[0].dump() : "no answer";
       }, R"({"error":")" + no_key + R"("})"},
  };
  for (const auto& c : cases) {
    std::string answer;
    expect_within({20s, 256 * kMiB}, c.what, [&] { answer = c.run(); });
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

// Every dialog answers as cancelled at once: no paths for open and save, false for a message.
struct NoDialogs : shell::Dialogs {
  void open(const shell::OpenDialogOptions&,
            std::function<void(std::optional<std::vector<stdfs::path>>)> done) override { done(std::nullopt); }
  void save(const shell::SaveDialogOptions&, std::function<void(std::optional<stdfs::path>)> done) override {
    done(std::nullopt);
  }
  void message(const shell::MessageDialogOptions&, std::function<void(bool)> done) override { done(false); }
};

struct FacilityDepthCase {
  std::string cmd;
  std::string args;  // as the page's message carries them
  std::string answer;
};

// Every facility argument handed out as a value, at a depth a recursive copy does not survive.
TEST(HostileDepth, FacilityArgumentsOf200000LevelsAreTakenWithoutACrash) {
  fakes::TempDir dir;
  const std::string file = dir.write("note.txt", "text").string();
  const std::string missing = dir.file("missing.txt").string();
  const std::string deep = nested_arrays(200000);
  // The deep member sits before "read":true, so reading the options has to get past it.
  const std::string deep_object = R"({"deep":)" + deep + R"(,"read":true})";
  ScriptHost host;
  shell::FacilityRegistry registry;
  // SQL, dialog and file facilities plus the window defaults, all bound to one ScriptHost.
  registry.add(shell::make_sql_facility(host));
  registry.add(std::make_unique<shell::dialog::DialogFacility>(std::make_shared<NoDialogs>(),
                                                               shell::shared_facility_state().admitted));
  registry.add(shell::make_fs_facility(host));
  shell::register_window_defaults(registry, host);
  // Each deep argument gets the command's ordinary answer: a type error where it is the wrong kind
  // of value, or the normal result where it is an extra member.
  const std::vector<FacilityDepthCase> cases{
      {"plugin:event|emit_to", R"({"event":"e","target":)" + deep + "}",
       R"({"error":"invalid args `target` for command `plugin:event|emit_to`: expected a window label"})"},
      {"plugin:sql|execute", R"({"db":"sqlite:none.db","query":"SELECT ?","values":[)" + deep + "]}",
       R"({"error":"database sqlite:none.db not loaded"})"},
      {"plugin:path|join", R"({"paths":[)" + deep + "]}",
       R"({"error":"invalid args `paths` for command `plugin:path|join`: expected a list of texts"})"},
      // The options are read before the file is opened.
      {"plugin:fs|open", R"({"path":")" + missing + R"(","options":)" + deep_object + "}",
       R"({"error":"failed to open )" + missing + R"(: No such file or directory"})"},
      {"plugin:fs|write_text_file", R"({"path":")" + file + R"(","contents":"x","options":)" + deep_object + "}",
       R"({"ok":null})"},
      {"plugin:dialog|message", R"({"message":)" + deep + R"(,"options":)" + deep_object + "}",
       R"({"error":"invalid dialog option `message`: expected a text"})"},
      {"plugin:dialog|message", R"({"message":"m","options":)" + deep_object + "}", R"({"ok":false})"},
  };
  for (const auto& c : cases) {
    std::string answer;
    expect_within({20s, 512 * kMiB}, c.cmd, [&] {
      auto message = shell::parse_ipc_message(page_message(c.cmd, c.args), kIpcKey);
      ASSERT_TRUE(message) << c.cmd;
      std::promise<CommandResult> done;
      // The result arrives through the callback. The promise's get waits for it inside the
      // measured work.
      registry.route(message->cmd, std::move(message->args), "main",
                     [&](CommandResult result) { done.set_value(std::move(result)); });
      answer = shell::reply_text(done.get_future().get());
    });
    EXPECT_EQ(answer, c.answer) << c.cmd;
  }
  registry.exit();
}

// ---- track replies -----------------------------------------------------------------------------------

std::string track_reply(std::size_t releases) {
  // Each release is the same 54-character object, and the releases are separated by commas.
  std::string text = R"({"track":"production","releases":[)";
  for (std::size_t i = 0; i < releases; ++i)
    text += std::string(i == 0 ? "" : ",") + R"({"name":"r","versionCodes":["7"],"status":"completed"})";
  return text + "]}";
}

struct TrackCase {
  std::string what;
  std::size_t releases;
  std::string record;   // read_track's own answer: the number of releases, or its error
  std::string command;  // get_track's answer: "read", or its error
  Bound bound;
};

TEST(HostileTracks, ATrackReplyIsReadOnlyUpToItsCaps) {
  const std::string undecodable = "error decoding response body";
  // At the cap both readers succeed. One over, read_track gives its length error and get_track the
  // undecodable-body error. A million releases are refused for size before read_track runs, so
  // that row checks no record.
  const std::vector<TrackCase> cases{
      {"1,000 releases, the most a reply may list", records::kMaxTrackReleases, "1000", "read", {10s, 64 * kMiB}},
      {"1,001 releases", records::kMaxTrackReleases + 1, "invalid length 1001, expected at most 1000 releases",
       undecodable, {10s, 64 * kMiB}},
      // 60 MB; the reader took 12 s and 1.17 GB for it. The fake holds the body beside the call.
      {"1,000,000 releases", 1'000'000, "",
       "error decoding response body: the reply is larger than 2 MiB", {60s, 384 * kMiB}},
  };
  fakes::GoogleSession session;
  // One edit is opened for all rows, and each row's track request is made under it.
  const std::string edit = session.open_edit("com.example.app");
  for (const auto& c : cases) {
    const std::string body = track_reply(c.releases);
    if (!c.record.empty()) {
      auto record = records::read_track(body);
      EXPECT_EQ(record ? std::to_string(record->releases->size()) : record.error(), c.record) << c.what;
    }
    // Scripts the fake to answer a GET of the production track with this row's body.
    session.fake.script("GET", "/tracks/production", fakes::respond(200, body));
    std::string answer;
    expect_within(c.bound, c.what, [&] {
      // get_track goes through the session's context, so the reply passes its size cap before the
      // track reader sees it.
      auto track = commands::get_track(session.ctx, "com.example.app", edit, "production");
      answer = track ? "read" : track.error();
    });
    EXPECT_EQ(answer, c.command) << c.what;
  }
}

}  // namespace
}  // namespace kestrava
