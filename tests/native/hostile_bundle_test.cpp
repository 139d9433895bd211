// Hostile bundles whose harm is in their end records and directories: many end records, end
// records that libzip cannot use standing in front of the real one, a count kept to 16 bits, a
// ZIP64 locator as far from the end as a reader looks, tens of thousands of records naming one
// entry, local headers inside other headers; and manifests whose compressed data is cut. Each row
// names the input, the answer it must get, and what it may cost at most: the time (generous: the
// faults cost minutes to hours, the answers milliseconds), the peak resident growth, and where it
// says so the bytes read from the file, which no busy machine changes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bundle/bundle_analysis.h"
#include "bundle/manifest_scan.h"
#include "bundle/zip_reader.h"
#include "fakes/fake_support.h"
#include "fakes/peak_memory.h"
#include "fakes/zip_fixture.h"
#include "main/app_state.h"
#include "main/commands.h"
#include "main/dispatch.h"
#include "main/task_runtime.h"
#include "shell/ipc.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long kMiB = 1024;  // in kB, as /proc/self/status counts

struct Bound {
  Clock::duration time;
  long peak_kb;  // growth of the peak resident size
  // Bytes read from the bundle at most, when set: a refusal before libzip reads a directory
  // reads the file's end and little more.
  std::optional<std::uint64_t> bytes_read = std::nullopt;
};

// Quiet figures: every refusal below takes a few to a few tens of milliseconds, the 200,001
// entries' walk under 100 ms, libzip's reads of 8 directories of 10,000 records a few hundred;
// 20 s is far more than ten times any of them and far less than the minutes (or hours) each took
// before.
constexpr auto kHangBound = 20s;

// The page's answer to analyze_aab, as the bridge hands it over: {"ok":...} or {"error":"..."}.
class Commands {
 public:
  std::string analyze(const stdfs::path& path) {
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    if (!invoke_handler("analyze_aab", Json{{"aabPath", path.string()}},
                        [done](CommandResult result) { done->set_value(std::move(result)); },
                        CommandContext{state_, endpoints_}, runtime_))
      return "no such command";
    if (answer.wait_for(120s) != std::future_status::ready) return "no answer within two minutes";
    return shell::reply_text(answer.get());
  }

 private:
  AppState state_;
  Endpoints endpoints_;
  TaskRuntime runtime_;
};

void write_file(const stdfs::path& path, const std::string& bytes) {
  fixtures::append_to_file(path, bytes);
}

std::string error_answer(const std::string& text) { return shell::reply_text(fail(text)); }

std::string analysis_answer(std::string_view package, std::string_view version_name,
                            const std::vector<std::string>& permissions) {
  Json record = Json::object();
  record["packageName"] = package;
  record["versionCode"] = "";
  record["versionName"] = version_name;
  record["permissions"] = permissions;
  return shell::reply_text(std::move(record));
}

std::string permission_line(std::string_view name) {
  return "  <uses-permission android:name=\"" + std::string(name) + "\"/>\n";
}

struct BundleCase {
  std::string what;
  std::function<void(const stdfs::path&)> write;
  std::string answer;
  Bound bound;
};

// Writes each bundle, then answers it through the command and checks the answer and its cost.
void run_cases(const std::vector<BundleCase>& cases) {
  fakes::TempDir dir;
  Commands commands;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto path = dir.file("bundle-" + std::to_string(i) + ".aab");
    c.write(path);
    bundle::ReadStats stats;
    if (c.bound.bytes_read) {
      // The same refusal, read with counted reads (the command keeps no count).
      auto fields = bundle::analyze_bundle(path.string(), &stats);
      EXPECT_FALSE(fields.has_value()) << c.what;
      EXPECT_LE(stats.bytes_read, *c.bound.bytes_read) << c.what << ": of " << stdfs::file_size(path);
    }
    ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
    const long before_kb = fakes::status_kb("VmRSS");
    const auto started = Clock::now();
    const std::string answer = commands.analyze(path);
    const auto took = Clock::now() - started;
    const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_LT(took, c.bound.time)
        << c.what << ": took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_LT(growth_kb, c.bound.peak_kb) << c.what << ": peak resident growth " << growth_kb << " kB";
    stdfs::remove(path);
  }
}

// `entries` empty entries in the plain form and `copies` more copies of their end record.
std::function<void(const stdfs::path&)> repeated_end_records(std::uint64_t entries, std::uint64_t copies) {
  return [=](const stdfs::path& path) {
    fixtures::write_empty_entries_zip(path, entries, false);
    fixtures::append_to_file(path, fixtures::file_tail(path, 22), copies);
  };
}

TEST(HostileBundles, EndRecordsAreCountedAndReadBeforeLibzip) {
  const std::string empty_record = analysis_answer("", "", {});
  const std::string overlap_error =
      error_answer("Invalid AAB archive: entries 0 and 1 overlap in the file");
  // Two stored manifests, the second's local entry inside the first's data, so that both are
  // read: the first holds the second's CAMERA line too.
  const std::string outer = "<manifest package=\"com.outer\">\n";
  const std::string inner = "<manifest package=\"com.inner\">\n" +
                            permission_line("android.permission.CAMERA") + "</manifest>\n";
  auto nested = [&](fixtures::NestedIn inside) {
    return fixtures::nested_local_zip(inside, "a/AndroidManifest.xml", outer,
                                      "b/AndroidManifest.xml", inner);
  };
  // An end record with the real one's count whose directory starts at the first local header:
  // libzip cannot read it and takes the real one.
  const std::string decoy = fixtures::end_record({2, 46, 0, 0});
  const std::uint64_t tail_bytes = 64 * 1024 + 20 + 22;  // what is read to find the end records

  const std::vector<BundleCase> cases{
      {"65,535 empty entries and 2,979 copies of their end record", repeated_end_records(65'535, 2'978),
       error_answer("Invalid AAB archive: the end of the file holds 2979 end records; a bundle may "
                    "hold at most 8"),
       {kHangBound, 16 * kMiB, tail_bytes}},
      {"9 copies of one end record", repeated_end_records(1'000, 8),
       error_answer("Invalid AAB archive: the end of the file holds 9 end records; a bundle may "
                    "hold at most 8"),
       {kHangBound, 16 * kMiB, tail_bytes}},
      {"10,000 empty entries and 8 copies of their end record: read", repeated_end_records(10'000, 7),
       empty_record, {kHangBound, 128 * kMiB}},
      {"two overlapping manifests, 4 end records libzip cannot use after theirs",
       [&](const stdfs::path& path) {
         write_file(path, nested(fixtures::NestedIn::data));
         fixtures::append_to_file(path, decoy, 4);
       },
       overlap_error, {kHangBound, 16 * kMiB}},
      {"two overlapping manifests, 7 such end records before theirs",
       [&](const stdfs::path& path) {
         std::string zip = nested(fixtures::NestedIn::data);
         std::string decoys;
         for (int i = 0; i < 7; ++i) decoys += decoy;
         zip.insert(zip.size() - 22, decoys);
         write_file(path, zip);
       },
       overlap_error, {kHangBound, 16 * kMiB}},
      {"a second directory after the first, each with its end record",
       [&](const stdfs::path& path) {
         std::string zip = fixtures::make_zip(
             {fixtures::zip_entry("AndroidManifest.xml", "<manifest package=\"com.two\">\n</manifest>\n")});
         const auto le32 = [&](std::size_t at) {
           std::uint32_t value = 0;
           for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(k)]);
           return value;
         };
         const std::uint32_t size = le32(zip.size() - 10);
         const std::uint32_t offset = le32(zip.size() - 6);
         const auto second = static_cast<std::uint32_t>(zip.size());
         zip += zip.substr(offset, size) + fixtures::end_record({1, size, second, 0});
         write_file(path, zip);
       },
       error_answer("Invalid AAB archive: the end of the file holds end records of 2 different "
                    "directories; a bundle has one"),
       {kHangBound, 16 * kMiB, tail_bytes + 4096}},
      {"200,001 entries whose end record counts 3,393 (the count kept to 16 bits)",
       [](const stdfs::path& path) { fixtures::write_empty_entries_zip(path, 200'001, false); },
       error_answer("Invalid AAB archive: the directory lists 200001 entries; a bundle may hold at "
                    "most 200000"),
       {kHangBound, 32 * kMiB}},
      {"200,001 ZIP64 entries whose locator stands 65,577 bytes before the end",
       [](const stdfs::path& path) {
         fixtures::write_empty_entries_zip(path, 200'001, true);
         fixtures::append_to_file(path, std::string(0xFFFF, '\0'));
       },
       error_answer("Invalid AAB archive: the directory lists 200001 entries; a bundle may hold at "
                    "most 200000"),
       {kHangBound, 16 * kMiB, tail_bytes + 56}},
      {"a second local header inside the first one's name",
       [&](const stdfs::path& path) { write_file(path, nested(fixtures::NestedIn::name)); },
       overlap_error, {kHangBound, 16 * kMiB}},
      {"a second local header inside the first one's extra field",
       [&](const stdfs::path& path) { write_file(path, nested(fixtures::NestedIn::extra_field)); },
       overlap_error, {kHangBound, 16 * kMiB}},
  };
  run_cases(cases);
}

TEST(HostileBundles, CopiesOfOneEndRecordCostLibzipOneDirectory) {
  // libzip given several usable end records compares their directories, a pass over every local
  // header for each copy; shown only the first, it reads the file's directory once. The bytes
  // read tell it apart on any machine: about 9 times the file's size before, under 3 after.
  fakes::TempDir dir;
  const auto path = dir.file("copies.aab");
  repeated_end_records(10'000, 7)(path);
  bundle::ReadStats stats;
  auto fields = bundle::analyze_bundle(path.string(), &stats);
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_LE(stats.bytes_read, 3 * stdfs::file_size(path)) << "in " << stats.read_calls << " reads";
}

TEST(HostileBundles, RecordsPastA16BitCountAreChecked) {
  // One manifest and 65,539 more records naming its local entry: 65,540 records, counted 4.
  const auto manifest = fixtures::deflate_bomb(
      "<manifest package=\"com.shared\">\n", std::string(1 << 20, ' ') + "\n", 64, "</manifest>\n");
  std::vector<fixtures::ZipFixtureEntry> entries{
      fixtures::bomb_entry("base/manifest/AndroidManifest.xml", manifest)};
  for (int i = 1; i < 65'540; ++i)
    entries.push_back(fixtures::alias_entry("f" + std::to_string(i) + "/manifest", 0));
  const std::string zip = fixtures::make_zip(entries);
  const std::vector<BundleCase> cases{
      {"65,539 records sharing one manifest's local header",
       [&](const stdfs::path& path) { write_file(path, zip); },
       error_answer("Invalid AAB archive: entries 0 and 1 share one local header"),
       {kHangBound, 64 * kMiB}},
  };
  run_cases(cases);
}

// A manifest whose last line holds a permission name of 1,000 random letters, its compressed data
// cut about half-way: the data breaks off inside the name.
fixtures::ZipFixtureEntry cut_manifest(std::uint16_t method) {
  std::mt19937 random(11);
  std::string letters(1000, 'A');
  for (auto& letter : letters) letter = static_cast<char>('A' + random() % 26);
  auto entry = fixtures::zip_entry("AndroidManifest.xml",
                                   "<manifest package=\"com.cut\">\n" +
                                       permission_line("android.permission.INTERNET") +
                                       "  <application android:versionName=\"9\"/>\n" +
                                       permission_line("android.permission." + letters) + "</manifest>\n",
                                   method);
  std::string packed = fixtures::compress_for_zip(method, entry.data);
  packed.resize(packed.size() / 2);
  entry.compressed = packed;
  return entry;
}

TEST(HostileBundles, ANameBrokenOffByCutDataIsDropped) {
  const std::string answer = analysis_answer("com.cut", "9", {"android.permission.INTERNET"});
  const std::vector<BundleCase> cases{
      {"a deflated manifest cut inside a permission name",
       [](const stdfs::path& path) { fixtures::write_zip_file(path, {cut_manifest(fixtures::kDeflate)}); },
       answer, {kHangBound, 16 * kMiB}},
      {"an LZMA manifest cut inside a permission name",
       [](const stdfs::path& path) { fixtures::write_zip_file(path, {cut_manifest(fixtures::kLzma)}); },
       answer, {kHangBound, 16 * kMiB}},
  };
  run_cases(cases);
}

TEST(HostileBundles, TheDefaultCompressedByteCapIsTheFileSize) {
  // One stored 4,000-byte entry, opened with the default limits and read again and again, as a
  // directory whose overlaps went unseen would have it read: the readers stop at the file's size.
  fakes::TempDir dir;
  const auto path = dir.file("one.aab");
  fixtures::write_zip_file(path, {fixtures::zip_entry("AndroidManifest.xml", std::string(4000, 'm'))});
  const auto file_size = stdfs::file_size(path);
  ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
  const long before_kb = fakes::status_kb("VmRSS");
  const auto started = Clock::now();
  auto archive = bundle::ZipArchive::open(path.string());
  ASSERT_TRUE(archive.has_value()) << archive.error().text;
  std::uint64_t total = 0;
  std::string error;
  std::vector<char> buffer(64 * 1024);
  for (int round = 0; round < 100 && error.empty(); ++round) {
    auto entry = archive->open_entry(0);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    for (;;) {
      auto got = entry->reader->read(buffer.data(), buffer.size());
      if (!got) {
        error = got.error();
        break;
      }
      if (*got == 0) break;
      total += *got;
    }
  }
  const auto took = Clock::now() - started;
  EXPECT_EQ(error, "Premature end of file");
  EXPECT_TRUE(archive->compressed_bytes_spent());
  EXPECT_LE(total, file_size);
  EXPECT_GT(total, file_size - 4000);
  EXPECT_LT(took, kHangBound);
  EXPECT_LT(fakes::status_kb("VmHWM") - before_kb, 16 * kMiB);
}

}  // namespace
}  // namespace kestrava
