#include "bundle/bundle_analysis.h"

#include <spdlog/spdlog.h>

#include <optional>
#include <vector>

#include "main/commands.h"

namespace kestrava::bundle {
namespace {

// Streams one manifest entry through the line scanner, at most `limit` bytes of it. A read
// failure ends the entry; what was read before it counts, but its last line may have been broken
// off anywhere, so a value running to its end is dropped as at a cap. Answers the bytes read,
// whether the entry went on past `limit`, and the reader's text when not a byte of it could be
// read.
struct EntryScan {
  std::size_t bytes = 0;
  bool cut = false;
  bool broken_off = false;
  std::optional<std::string> unreadable;
};

EntryScan scan_manifest_entry(ZipEntry& entry, ManifestFields& fields, std::size_t limit) {
  ManifestLineScanner scanner(fields);
  std::vector<char> buffer(64 * 1024);
  EntryScan scan;
  while (scan.bytes < limit) {
    const std::size_t wanted = std::min(buffer.size(), limit - scan.bytes);
    auto got = entry.reader->read(buffer.data(), wanted);
    if (!got) {
      if (scan.bytes == 0) {
        scan.unreadable = std::move(got.error());
      } else {
        scan.broken_off = true;
        spdlog::debug("Manifest entry {} could not be read to the end: {}", entry.name, got.error());
      }
      break;
    }
    if (*got == 0) break;
    scan.bytes += *got;
    if (!scanner.feed(std::string_view(buffer.data(), *got))) {
      spdlog::warn("Manifest entry {} has a line longer than {} bytes; the rest is not scanned",
                   entry.name, kMaxManifestLineBytes);
      break;
    }
    if (scan.bytes == limit) {
      char probe;
      auto more = entry.reader->read(&probe, 1);
      scan.cut = more && *more > 0;
      scan.broken_off = !more;
    }
  }
  scanner.finish(scan.cut || scan.broken_off);
  return scan;
}

}  // namespace

bool is_manifest_entry(std::string_view name) {
  return name.ends_with("AndroidManifest.xml") || name.find("manifest") != std::string_view::npos;
}

std::expected<ManifestFields, std::string> analyze_bundle(const std::string& aab_path,
                                                          ReadStats* stats,
                                                          const ArchiveLimits& limits) {
  auto archive = ZipArchive::open(aab_path, stats, limits);
  if (!archive) {
    const auto prefix = archive.error().kind == ZipOpenError::Kind::file ? kCannotOpenPrefix
                                                                         : kInvalidArchivePrefix;
    return std::unexpected(std::string(prefix) + archive.error().text);
  }

  ManifestFields fields;
  std::size_t budget = kMaxScannedBytes;
  const std::uint64_t count = archive->entry_count();
  for (std::uint64_t index = 0; index < count; ++index) {
    auto entry = archive->open_entry(index);
    if (!entry) return std::unexpected(entry.error());
    if (!is_manifest_entry(entry->name)) continue;
    if (budget == 0) {
      // Still opened: an entry that cannot be opened fails the analysis wherever it stands.
      spdlog::debug("Manifest entry {} is not scanned: the manifest entries before it held {} "
                    "bytes", entry->name, kMaxScannedBytes);
      continue;
    }
    const auto scan = scan_manifest_entry(*entry, fields, std::min(kMaxManifestEntryBytes, budget));
    // Entries whose data do not overlap never read more than the file holds; libzip may still
    // take a directory whose overlaps were not seen when the archive was opened.
    if (archive->compressed_bytes_spent()) {
      return std::unexpected(std::string(kInvalidArchivePrefix) + "entries 0 to " +
                             std::to_string(index) +
                             " read more compressed data than the file holds");
    }
    if (scan.unreadable) {
      return std::unexpected("Manifest entry " + entry->name + " could not be read: " +
                             *scan.unreadable);
    }
    budget -= scan.bytes;
    if (scan.cut && budget == 0) {
      spdlog::warn("Manifest entry {} is cut: the manifest entries together may hold {} bytes",
                   entry->name, kMaxScannedBytes);
    } else if (scan.cut) {
      spdlog::warn("Manifest entry {} is larger than {} bytes; the rest is not scanned",
                   entry->name, kMaxManifestEntryBytes);
    }
  }
  if (fields.permissions_capped) {
    spdlog::warn("Bundle {} names permissions beyond {} names of up to {} bytes; those are not "
                 "listed", aab_path, kMaxPermissions, kMaxPermissionBytes);
  }

  if (fields.package_name.empty()) {
    // Every entry opened in the first pass, so names are all this pass needs.
    for (std::uint64_t index = 0; index < count; ++index) {
      auto name = archive->entry_name(index);
      if (!name) return std::unexpected(name.error());
      if (name->starts_with("base/")) {
        fields.package_name = package_from_file_name(aab_path);
        break;
      }
    }
  }
  return fields;
}

Json bundle_analysis_json(const ManifestFields& fields) {
  Json result = Json::object();
  result["packageName"] = fields.package_name;
  result["versionCode"] = fields.version_code;
  result["versionName"] = fields.version_name;
  result["permissions"] = fields.permissions;
  return result;
}

}  // namespace kestrava::bundle

namespace kestrava::commands {

CommandResult analyze_aab(CommandContext&, const std::string& aab_path) {
  auto fields = bundle::analyze_bundle(aab_path);
  if (!fields) return fail(std::move(fields.error()));
  return bundle::bundle_analysis_json(*fields);
}

}  // namespace kestrava::commands
