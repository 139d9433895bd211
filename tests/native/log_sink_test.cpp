/*
 * Checks a size-capped log file sink and the logging set-up built on it. Each test gets its own
 * scratch folder under the system temp directory. The LogFiles fixture creates that folder fresh
 * in SetUp and deletes it in TearDown, and its helpers pre-fill a file to a chosen size or read a
 * file back as raw bytes. The sink tests show a default cap of 40000 bytes: a record that would
 * cross the cap replaces the file instead of being appended, and an oversized record is cut at a
 * character boundary. The last two tests check that install_logging writes identical lines to both
 * files, and what the line formatter prints.
 */
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/facilities/log/log_facility.h"
#include "shell/facilities/log/size_capped_file_sink.h"

namespace kestrava::logging {
namespace {

namespace fs = std::filesystem;

// "[YYYY-MM-DD][HH:MM:SS]" at the start of a line.
bool has_date_and_time(const std::string& line) {
  // Each 'd' accepts any digit, and every other character must match at the same offset. A line
  // shorter than the 22-character shape fails before any byte is compared.
  const std::string shape = "[dddd-dd-dd][dd:dd:dd]";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The cast matters because std::isdigit is undefined for negative char values, which bytes
    // above 127 become.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
      return false;
  }
  return true;
}

class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joining the process id and the current test's name keeps parallel test processes and
    // separate tests in one run out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("kst-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers from an earlier run that was killed before TearDown could
    // run.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path file(const char* name) {
    return dir_ / name;
  }
  void fill(const fs::path& path, std::size_t bytes) {
    // Opening without append truncates any existing file, so the sink under test always starts
    // from a file of exactly this many bytes.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'a');
  }

  fs::path dir_;
};

TEST_F(LogFiles, ARecordThatWouldPassTheLimitStartsANewFile) {
  auto path = file("Kestrava.log");
  // 39990 + 20 = 40010 passes 40000, so the file is restarted and holds only the new record.
  // file_size reports 20, which shows the sink tracks the size it found on opening plus what it
  // wrote.
  fill(path, 39990);
  SizeCappedFileSink sink(path);
  EXPECT_EQ(sink.file_size(), 39990u);
  sink.write_record(std::string(19, 'b') + "\n");  // 20 bytes: 40010 > 40000
  EXPECT_EQ(read(path), std::string(19, 'b') + "\n");
  EXPECT_EQ(sink.file_size(), 20u);
}

TEST_F(LogFiles, ARecordThatReachesExactlyTheLimitIsAppended) {
  auto path = file("Kestrava.log");
  fill(path, 39990);
  SizeCappedFileSink sink(path);
  // 39990 + 10 = 40000 equals the limit, so the limit is inclusive. The following 2-byte record
  // would make 40002, so it starts a new file.
  sink.write_record(std::string(9, 'b') + "\n");  // exactly 40000
  EXPECT_EQ(fs::file_size(path), 40000u);
  sink.write_record("c\n");
  EXPECT_EQ(read(path), "c\n");
}

TEST_F(LogFiles, AnOversizedRecordIsCutToFitTheFile) {
  auto path = file("Kestrava.log");
  fill(path, 100);
  SizeCappedFileSink sink(path);
  // A three-byte character straddles the cut: it goes whole, the line end stays.
  std::string big = std::string(39997, 'x') + "\xe2\x82\xac" + std::string(10000, 'y') + "\n";
  sink.write_record(big);
  EXPECT_EQ(read(path), std::string(39997, 'x') + "\n");
  EXPECT_LE(sink.file_size(), 40000u);
  // ... and the next record replaces it, keeping no older file.
  sink.write_record("next\n");
  EXPECT_EQ(read(path), "next\n");
  // Exactly one entry in the folder means restarting leaves no backup copy behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(LogFiles, NeverGrowsPastTheLimitOverManyRecords) {
  auto path = file("Kestrava.log");
  // The second argument lowers the limit to 1000 bytes, so 500 records of about 30 bytes force
  // many restarts.
  SizeCappedFileSink sink(path, 1000);
  std::size_t largest = 0;
  for (int i = 0; i < 500; ++i) {
    sink.write_record("record number " + std::to_string(i) + " with some text\n");
    // Sampling after every write catches any moment the file is over the limit, not just the end
    // state.
    largest = std::max<std::size_t>(largest, fs::file_size(path));
  }
  EXPECT_LE(largest, 1000u);
  // The file still begins with a whole record, so restarts happen only at record boundaries.
  EXPECT_EQ(read(path).substr(0, 7), "record ");
}

TEST_F(LogFiles, BothFilesGetTheSameLinesInTheLineFormat) {
  auto files = install_logging(dir_ / "logs");
  EXPECT_EQ(files.product.filename(), "Kestrava.log");
  EXPECT_NE(files.product, files.slug);
  spdlog::info("hello {}", 42);
  // The trace line appears in the expected output, so the installed logger lets trace level
  // through.
  spdlog::trace("fine detail");
  spdlog::warn("careful");
  spdlog::error("broken");
  spdlog::critical("very broken");
  auto product = read(files.product);
  EXPECT_EQ(product, read(files.slug));
  std::istringstream lines(product);
  std::vector<std::string> got;
  for (std::string text; std::getline(lines, text);) {
    EXPECT_TRUE(has_date_and_time(text)) << text;
    // Each line is cut at "][kestrava]" so the varying timestamp drops out of the comparison.
    got.push_back(text.substr(text.find("][kestrava]")));
  }
  // Critical records print with the ERROR label, not a label of their own.
  EXPECT_EQ(got, (std::vector<std::string>{"][kestrava][INFO] hello 42", "][kestrava][TRACE] fine detail",
                                           "][kestrava][WARN] careful", "][kestrava][ERROR] broken",
                                           "][kestrava][ERROR] very broken"}));
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test"));
}

TEST_F(LogFiles, TheLineFormatUsesUtcAndTheRecordsTarget) {
  auto formatter = make_line_formatter();
  // The message is built by hand with a fixed time, so the formatted output is fully predictable.
  spdlog::details::log_msg message("kestrava", spdlog::level::info, "started");
  // 14:03:09 UTC on 23 May 2024
  message.time = std::chrono::system_clock::time_point(std::chrono::seconds(1716472989));
  spdlog::memory_buf_t out;
  formatter->format(message, out);
  EXPECT_EQ(std::string(out.data(), out.size()), "[2024-05-23][14:03:09][kestrava][INFO] started\n");
  // The logger name fills the third bracket as given, including a "::net" suffix, and debug prints
  // as DEBUG.
  spdlog::details::log_msg debug("kestrava::net", spdlog::level::debug, "x");
  debug.time = message.time;
  out.clear();
  formatter->format(debug, out);
  EXPECT_EQ(std::string(out.data(), out.size()), "[2024-05-23][14:03:09][kestrava::net][DEBUG] x\n");
}

}  // namespace
}  // namespace kestrava::logging
