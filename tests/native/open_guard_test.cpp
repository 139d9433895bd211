// Every file the core opens by its path goes through net/local_file.h, which refuses a FIFO, a
// device or a folder without blocking. This guard reads the sources under src/ and fails on any
// other way of opening a path: the C and C++ library calls, the POSIX calls (a socket connected
// by its path included), GLib's file readers, and libraries handed a path to open on their own
// (SQLite has its one checked call site).
// GCC 12 reports <regex>'s own std::function state as maybe uninitialized at -O2 with the
// sanitizers; the warning is about library code, not this file's.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// The helper itself, the one place that may open paths.
const std::set<std::string> kHelperFiles = {"net/local_file.h", "net/local_file.cpp",
                                            "net/local_file_posix.cpp"};
// SQLite opens the database (and its companions) itself; this one call follows the check in
// database_path.cpp that each of them is a regular file, made without blocking.
const std::string kSqliteOpenSite = "shell/facilities/sql/sql_connection.cpp";

// The text with comments, string and character literals blanked out, lines kept in place.
std::string code_only(const std::string& text) {
  std::string out = text;
  enum { code, line_comment, block_comment, string_literal, char_literal, raw_string } state = code;
  std::string raw_end;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    auto blank = [&](std::size_t at) {
      if (out[at] != '\n') out[at] = ' ';
    };
    switch (state) {
      case code:
        if (c == '/' && next == '/') state = line_comment, blank(i);
        else if (c == '/' && next == '*') state = block_comment, blank(i), blank(++i);
        else if (c == 'R' && next == '"' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
          const auto open = text.find('(', i + 2);
          raw_end = ")" + text.substr(i + 2, open - (i + 2)) + "\"";
          state = raw_string;
          i = open;
        } else if (c == '"') state = string_literal;
        else if (c == '\'' && !(i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])))) state = char_literal;
        break;
      case line_comment:
        if (c == '\n') state = code;
        else blank(i);
        break;
      case block_comment:
        if (c == '*' && next == '/') state = code, blank(i), blank(++i);
        else blank(i);
        break;
      case string_literal:
      case char_literal:
        if (c == '\\') blank(i), blank(++i);
        else if (c == (state == string_literal ? '"' : '\'')) state = code;
        else blank(i);
        break;
      case raw_string:
        if (text.compare(i, raw_end.size(), raw_end) == 0) {
          i += raw_end.size() - 1;
          state = code;
        } else {
          blank(i);
        }
        break;
    }
  }
  return out;
}

struct Finding {
  std::size_t line;
  std::string what;
};

// The ways of opening a path that bypass the helper, found in one source file's code.
std::vector<Finding> bypasses(const std::string& source, const std::string& relative) {
  struct Pattern {
    std::regex regex;
    std::string what;
  };
  static const std::vector<Pattern> patterns = {
      {std::regex(R"(\b(fopen|fopen64|freopen|open64|openat64|creat|creat64|mkstemp|mkostemp|mkstemps|mkostemps|tmpfile)\s*\()"),
       "a C library open"},
      {std::regex(R"(\b(basic_)?(i|o)?fstream\b|\b(basic_)?filebuf\b)"), "a C++ file stream"},
      {std::regex(R"((^|[^\w])::\s*(open|openat)\s*\()"), "a POSIX open"},
      {std::regex(R"(\bg_file_(read|get_contents|load_contents|load_partial_contents|replace|create|append_to|open_readwrite|set_contents|replace_contents|new_tmp)\w*\s*\()"),
       "a GLib file read or write"},
      {std::regex(R"(\bg_(open|fopen|freopen|creat|mapped_file_new)\s*\()"), "a GLib open"},
      {std::regex(R"(\bzip_open\s*\(|\bzip_source_file\w*\s*\()"), "libzip opening a path itself"},
      // A local socket's connect waits without end for a listener that has stopped taking
      // connections; the helper's connect is held to a limit.
      {std::regex(R"((^|[^\w])::\s*connect\s*\()"), "a socket connected by its path"},
  };
  static const std::regex bare_open(R"((^|[^\w.>:])(open|openat)\s*\(([^;{]*))");
  static const std::regex open_flag(R"(\bO_[A-Z]+\b)");
  static const std::regex bare_connect(R"((^|[^\w.>:])connect\s*\(([^;{]*))");
  static const std::regex socket_address(R"(\bsockaddr\w*\b)");
  static const std::regex sqlite_open(R"(\bsqlite3_open\w*\s*\()");

  const std::string code = code_only(source);
  std::vector<Finding> found;
  auto line_of = [&](std::size_t at) {
    return static_cast<std::size_t>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  };
  auto each = [&](const std::regex& regex, const std::string& what, auto&& keep) {
    for (std::sregex_iterator it(code.begin(), code.end(), regex), end; it != end; ++it)
      if (keep(*it)) found.push_back({line_of(static_cast<std::size_t>(it->position())), what});
  };
  for (const auto& p : patterns) each(p.regex, p.what, [](const std::smatch&) { return true; });
  // A call named plainly `open(` is the system's when it passes O_ flags (members named open
  // take none).
  each(bare_open, "a POSIX open", [&](const std::smatch& m) { return std::regex_search(m[3].str(), open_flag); });
  // Likewise a plain `connect(` is the system's when it is handed a socket address (signals and
  // members named connect take none).
  each(bare_connect, "a socket connected by its path",
       [&](const std::smatch& m) { return std::regex_search(m[2].str(), socket_address); });
  if (relative != kSqliteOpenSite)
    each(sqlite_open, "SQLite opening a path unchecked", [](const std::smatch&) { return true; });
  // The page's statements may name a file of their own (ATTACH, VACUUM INTO) or a folder for
  // SQLite's temporary files, which SQLite would open unchecked: every database is opened with
  // the authorizer that refuses them.
  static const std::regex authorizer(R"(\bsqlite3_set_authorizer\s*\(\s*\w+\s*,\s*refuse_named_files\b)");
  if (!std::regex_search(code, authorizer))
    each(sqlite_open, "SQLite opened without the authorizer that refuses a statement naming a file",
         [](const std::smatch&) { return true; });
  return found;
}

std::string report(const std::string& file, const std::vector<Finding>& found) {
  std::ostringstream out;
  for (const auto& f : found) out << "src/" << file << ":" << f.line << ": " << f.what << "\n";
  return out.str();
}

TEST(OpenGuard, EveryOpenInTheSourcesGoesThroughTheLocalFileHelper) {
  const stdfs::path src = stdfs::path(KST_SOURCE_DIR) / "src";
  std::string problems;
  std::size_t scanned = 0;
  for (const auto& entry : stdfs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h" && extension != ".cc" && extension != ".hpp") continue;
    const std::string relative = entry.path().lexically_relative(src).generic_string();
    if (kHelperFiles.contains(relative)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++scanned;
    problems += report(relative, bypasses(text.str(), relative));
  }
  EXPECT_GT(scanned, 50u) << "the sources were not found under " << src;
  EXPECT_EQ(problems, "") << "open these files through net/local_file.h instead:\n" << problems;
}

struct ScanCase {
  const char* code;
  bool flagged;
};

TEST(OpenGuard, TellsOpeningAPathFromCodeThatOnlyLooksLikeIt) {
  const std::vector<ScanCase> cases{
      {"FILE* f = std::fopen(path, \"rb\");", true},
      {"FILE* f = fopen(path, \"rb\");", true},
      {"std::ifstream in(path);", true},
      {"std::ofstream(path) << text;", true},
      {"std::fstream both(path);", true},
      {"int fd = ::open(path.c_str(), O_RDONLY);", true},
      {"int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);", true},
      {"int fd = ::openat(dir, name, 0);", true},
      {"int fd = mkstemp(name.data());", true},
      {"GFileInputStream* s = g_file_read(file, nullptr, &error);", true},
      {"g_file_get_contents(path, &data, &size, &error);", true},
      {"g_file_load_contents(file, nullptr, &data, &size, nullptr, &error);", true},
      {"zip_t* z = zip_open(path, ZIP_RDONLY, &error);", true},
      {"sqlite3_open_v2(path, &db, flags, nullptr);", true},
      {"if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {", true},
      {"int rc = connect(fd, (struct sockaddr*)&address, sizeof(sockaddr_un));", true},
      {"::connect (fd, at, length);", true},
      // Not an open of a path.
      {"dialogs_->open(options, done);", false},
      {"auto archive = ZipArchive::open(path, stats, limits);", false},
      {"bool start_object(std::size_t) { return open(true); }", false},
      {"worker_.post([this] { open(); });", false},
      {"zip_file_t* file = zip_fopen_index(archive_, index, 0);", false},
      {"zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);", false},
      {"// fopen(path) would block on a FIFO", false},
      {"std::string text = \"fopen(\";", false},
      {"auto file = net::open_regular_file(path);", false},
      {"GFile* file = g_file_new_for_path(path);", false},
      {"auto fd = net::connect_local_socket(socket_path, kAnswerWait);", false},
      {"g_signal_connect(view_, \"close\", G_CALLBACK(on_close), this);", false},
      {"changed.connect([this] { refresh(); });", false},
      {"bool connect(const Endpoint& to);", false},
      {"// ::connect(fd, address) would wait for a stopped listener", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!bypasses(c.code, "some/file.cpp").empty(), c.flagged) << c.code;
  }
}

// SQLite's one open site passes only with the authorizer that keeps the page's statements from
// naming a file of their own.
TEST(OpenGuard, TheDatabaseIsOpenedOnlyWithTheAuthorizer) {
  const std::string open = "int rc = sqlite3_open_v2(file_.c_str(), &db, flags, nullptr);\n";
  const std::string guarded = open + "sqlite3_set_authorizer(db, refuse_named_files, nullptr);\n";
  EXPECT_TRUE(bypasses(guarded, kSqliteOpenSite).empty());
  EXPECT_FALSE(bypasses(open, kSqliteOpenSite).empty());
  EXPECT_FALSE(bypasses(open + "// sqlite3_set_authorizer(db, refuse_named_files, nullptr);\n", kSqliteOpenSite).empty());
  EXPECT_FALSE(bypasses(guarded, "some/file.cpp").empty());
}

}  // namespace
