#pragma once
// Reading manifest fields out of the text of manifest entries, line by line, as the entry streams.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrava::bundle {

// A manifest entry stops being read after this many uncompressed bytes, and a line after this
// many bytes ends the entry: what came before is scanned, the rest is dropped as if the read had
// failed there. Real manifest text is a few kilobytes; the caps keep a zip bomb from exhausting
// memory or time.
inline constexpr std::size_t kMaxManifestEntryBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t kMaxManifestLineBytes = 1024u * 1024u;
// All manifest entries of one bundle together are read up to this many uncompressed bytes; later
// entries are not scanned. Entries pointing at one stored entry, or at overlapping data, would
// otherwise cost a full read each.
inline constexpr std::size_t kMaxScannedBytes = 128u * 1024u * 1024u;
// The permission list holds at most this many names, each at most this many bytes long; longer
// names and names past the count are dropped. Android defines a few hundred permissions, with
// names well under a hundred characters.
inline constexpr std::size_t kMaxPermissions = 1000;
inline constexpr std::size_t kMaxPermissionBytes = 1024;

struct ManifestFields {
  std::string package_name;
  std::string version_code;
  std::string version_name;
  // Each name once, in the order first found.
  std::vector<std::string> permissions;
  // The names listed in `permissions`, for the test of a name already seen.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> listed_permissions;
  // Set when a name was dropped for the length or count cap.
  bool permissions_capped = false;

  // Appends `name` unless it is listed already or a cap drops it.
  void add_permission(std::string_view name);
};

// The value of `name` on one line: after name=", name=' or name:, up to the next line feed,
// blank or quote, trimmed; the first of the three forms that gives a non-empty value wins.
std::optional<std::string> extract_attribute(std::string_view line, std::string_view name);

// Applies the four line rules (package, versionCode, versionName, uses-permission) to one line of
// text. On a line `cut` short by a cap, a value that runs to the end of the line may be cut too
// and is not taken.
void apply_line_rules(std::string_view line, ManifestFields& fields, bool cut = false);

// Splits a byte stream into lines at "\n" (dropping a "\r" just before it), turns each line into
// text with invalid UTF-8 replaced by U+FFFD, and applies the line rules. Enforces the line cap.
class ManifestLineScanner {
 public:
  explicit ManifestLineScanner(ManifestFields& fields) : fields_(fields) {}

  // Feeds the next bytes of the entry. Returns false when a line reached the cap: the capped
  // line has been scanned as cut and nothing more may be fed.
  bool feed(std::string_view bytes);
  // Scans the last line, which has no line break after it; `cut` when the entry went on past
  // what was fed.
  void finish(bool cut = false);

 private:
  void scan_line(std::string_view raw, bool cut);

  ManifestFields& fields_;
  std::string pending_;
  bool stopped_ = false;
};

// The package name that stands in for a bundle whose manifests name none: the file name of the
// path (after the last "/" or "\") with every ".aab" removed.
std::string package_from_file_name(std::string_view aab_path);

}  // namespace kestrava::bundle
