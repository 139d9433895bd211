// Every number in src/ changes its form through net/json_numbers: a conversion that throws on odd
// input (std::stod on 5e-324 ended the application from a facility's worker) or that is undefined
// out of range (the JSON type's get<int>() on 1e300) is not written anywhere else. This scan fails
// on one, naming the file and line.
// GCC 12 reports <regex>'s own std::function state as maybe uninitialized at -O2 with the
// sanitizers; the warning is about library code, not this file's.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/json_numbers.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;

struct Forbidden {
  const char* what;
  std::regex pattern;
};

const std::vector<Forbidden>& forbidden() {
  static const std::vector<Forbidden> list{
      {"std::stod and its kin throw on a subnormal, an overflow or a text of no number",
       std::regex(R"(\bsto(i|l|ul|ll|ull|f|d|ld)\s*\()")},
      {"atoi and its kin are undefined when the number does not fit",
       std::regex(R"(\bato(i|l|ll|f)\s*\(|\bs?scanf\s*\()")},
      {"the JSON type's numeric get<T>() casts a double out of T's range (undefined) and throws on "
       "a value of another kind",
       std::regex(R"((\.|->|template\s+)get\s*<\s*(const\s+)?(unsigned\s+|signed\s+)?(std::)?)"
                  R"((u?int(8|16|32|64|max|ptr)?_t|size_t|ptrdiff_t|ssize_t|int|long|short|char|)"
                  R"(double|float|mode_t|off_t|time_t|number_\w+_t|g?u?int\w*|gsize|gdouble)\b)")},
      {"get_to() converts as get<T>() does", std::regex(R"(\bget_to\s*\()")},
      {"the JSON type's value(key, default) throws on a value of another kind",
       std::regex(R"((\.|->)value\s*\(\s*"[^"]*"\s*,)")},
      // A key held in a variable or made by a call, not only a literal one.
      {"the JSON type's value(key, default) throws on a value of another kind, whatever names the key",
       std::regex(R"((\.|->)value\s*\(([^()]|\([^()]*\))*,)")},
      {"strtol and its kin answer 0 or the type's end without a sign of failure unless errno and the "
       "end pointer are checked; std::from_chars reports both",
       std::regex(R"(\b(g_ascii_)?strto(l|ll|ul|ull|d|f|ld|imax|umax|q|uq)\s*\()")},
  };
  return list;
}

// The line without its // comment (a comment may name what it avoids).
std::string code_of(const std::string& line) {
  bool in_string = false;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) in_string = !in_string;
    if (!in_string && line[i] == '/' && line[i + 1] == '/') return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> throwing_conversions(const stdfs::path& root) {
  const stdfs::path helper = root / "net" / "json_numbers.cpp";
  const stdfs::path helper_header = root / "net" / "json_numbers.h";
  std::vector<std::string> found;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    if (path == helper || path == helper_header) continue;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = code_of(line);
      // Every pattern holds one of these; the regular expressions are slow on 20,000 lines.
      if (code.find("sto") == std::string::npos && code.find("ato") == std::string::npos &&
          code.find("scanf") == std::string::npos && code.find("get") == std::string::npos &&
          code.find("value") == std::string::npos && code.find("strto") == std::string::npos)
        continue;
      for (const auto& rule : forbidden())
        if (std::regex_search(code, rule.pattern))
          found.push_back(stdfs::relative(path, root).string() + ":" + std::to_string(number) + ": " +
                          rule.what + "\n    " + line);
    }
  }
  return found;
}

TEST(ConversionGuard, NoThrowingOrUncheckedConversionOutsideTheNumberHelper) {
  const stdfs::path root = stdfs::path(KST_SOURCE_DIR) / "src";
  ASSERT_TRUE(stdfs::is_directory(root)) << root;
  const auto found = throwing_conversions(root);
  std::string report;
  for (const auto& place : found) report += place + "\n";
  EXPECT_TRUE(found.empty()) << "convert through net/json_numbers.h instead:\n" << report;
}

// The patterns themselves: each bypass below is caught, each safe form is let through.
TEST(ConversionGuard, ThePatternsTellBypassesFromSafeForms) {
  const std::vector<std::string> bypasses{
      "double d = std::stod(text);", "auto n = stoi(s);", "unsigned long n = std::stoul(s, nullptr, 16);",
      "int n = atoi(p);", "std::sscanf(p, \"%d\", &n);", "int x = value.get<int>();",
      "auto x = it->get<std::int64_t>();", "auto d = j.get<double>();", "auto n = v.template get<std::size_t>();",
      "auto m = it->get<unsigned long>();", "auto c = j.get<const long>();", "j.get_to(n);",
      "int n = doc.value(\"count\", 0);", "auto n = doc.value(key, 0);",
      "auto s = it->value(std::string(name), std::string());", "auto d = doc.value(keys.at(i), 0.5);",
      "long n = std::strtol(p, &end, 10);", "auto d = strtod(p, nullptr);",
      "auto n = g_ascii_strtoull(p, nullptr, 10);", "auto d = g_ascii_strtod(p, &end);"};
  const std::vector<std::string> safe{
      "auto s = value.get<std::string>();", "bool b = it->get<bool>();", "auto& s = j.get_ref<const std::string&>();",
      "auto r = table->get<FileResource>(rid);", "auto v = std::get<int>(variant);",
      "std::from_chars(p, end, n);", "auto x = in.value(\"x\");", "// std::stod throws on 5e-324",
      "auto n = net::json_u64(*it);", "auto d = restore(text);", "auto t = in.value(name);",
      "auto n = limit.value_or(10);", "auto v = read.value();", "auto s = strtok_view(text);"};
  auto caught = [](const std::string& line) {
    for (const auto& rule : forbidden())
      if (std::regex_search(code_of(line), rule.pattern)) return true;
    return false;
  };
  for (const auto& line : bypasses) EXPECT_TRUE(caught(line)) << line;
  for (const auto& line : safe) EXPECT_FALSE(caught(line)) << line;
}

// What the scan cannot see, the compiler refuses: a JSON value becomes no number, and no text,
// by an implicit conversion (the build's JSON_USE_IMPLICIT_CONVERSIONS=0), nor a number by an
// explicit one (json_numbers.h closes the JSON type's number reading). Each form below compiled
// before, and cast 1e300 to int (undefined) or threw on a value of another kind.
enum class Kind { one };
template <typename J, typename T>
constexpr bool implicit_conversion = std::is_convertible_v<const J&, T>;
template <typename J, typename T>
constexpr bool explicit_cast = requires(const J& j) { static_cast<T>(j); };
template <typename J, typename T>
constexpr bool numeric_get = requires(const J& j) { j.template get<T>(); };
template <typename J, typename T>
constexpr bool get_to = requires(const J& j, T& out) { j.get_to(out); };
template <typename J, typename T>
constexpr bool value_with_default = requires(const J& j, const std::string& key, T fallback) {
  j.value(key, fallback);
};

template <typename J>
void expect_no_unchecked_conversion(const char* document_type) {
  const std::vector<std::pair<std::string, bool>> forms{
      {"int n = value;", implicit_conversion<J, int>},
      {"double d = value;", implicit_conversion<J, double>},
      {"std::size_t n = value;", implicit_conversion<J, std::size_t>},
      {"std::string s = value;", implicit_conversion<J, std::string>},
      {"std::vector<int> v = value;", implicit_conversion<J, std::vector<int>>},
      {"static_cast<int>(value)", explicit_cast<J, int>},
      {"static_cast<std::uint32_t>(value)", explicit_cast<J, std::uint32_t>},
      {"static_cast<double>(value)", explicit_cast<J, double>},
      {"static_cast<Kind>(value)", explicit_cast<J, Kind>},
      {"value.get<int>()", numeric_get<J, int>},
      {"value.get<std::int64_t>()", numeric_get<J, std::int64_t>},
      {"value.get<std::uint64_t>()", numeric_get<J, std::uint64_t>},
      {"value.get<float>()", numeric_get<J, float>},
      {"value.get<char>()", numeric_get<J, char>},
      {"value.get<Kind>()", numeric_get<J, Kind>},
      {"value.get<std::vector<int>>()", numeric_get<J, std::vector<int>>},
      {"value.get_to(int)", get_to<J, int>},
      {"value.get_to(double)", get_to<J, double>},
      {"value.value(key, 0)", value_with_default<J, int>},
      {"value.value(key, 0.5)", value_with_default<J, double>},
  };
  for (const auto& [form, compiles] : forms) EXPECT_FALSE(compiles) << document_type << ": " << form;
  // The checked forms stay: a text or a flag after the caller looked at the kind.
  EXPECT_TRUE((numeric_get<J, std::string>)) << document_type;
  EXPECT_TRUE((numeric_get<J, bool>)) << document_type;
  EXPECT_TRUE((numeric_get<J, std::vector<std::string>>)) << document_type;
}

TEST(ConversionGuard, TheCompilerRefusesUncheckedJsonConversions) {
  expect_no_unchecked_conversion<nlohmann::ordered_json>("ordered_json");
  expect_no_unchecked_conversion<nlohmann::json>("json");
}

}  // namespace
}  // namespace kestrava
