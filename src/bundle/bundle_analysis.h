#pragma once
// analyze_aab: package name, version and requested permissions of an .aab bundle, read from the
// text of its manifest entries without any network access.
#include <expected>
#include <string>
#include <string_view>

#include "bundle/manifest_scan.h"
#include "bundle/zip_reader.h"
#include "main/command_result.h"

namespace kestrava::bundle {

inline constexpr std::string_view kCannotOpenPrefix = "Cannot open AAB: ";
inline constexpr std::string_view kInvalidArchivePrefix = "Invalid AAB archive: ";

// True for entry names whose text is scanned: ending in "AndroidManifest.xml" or containing the
// lower-case word "manifest".
bool is_manifest_entry(std::string_view name);

// Reads the bundle at `aab_path`. `stats`, when given, receives what was read from the file.
// A manifest entry of which not a byte can be read (a decoder that refuses its data or the
// memory it asks for) fails the analysis; one that breaks off later is scanned up to there.
std::expected<ManifestFields, std::string> analyze_bundle(const std::string& aab_path,
                                                          ReadStats* stats = nullptr,
                                                          const ArchiveLimits& limits = {});

// The BundleAnalysis record: packageName, versionCode, versionName, permissions.
Json bundle_analysis_json(const ManifestFields& fields);

}  // namespace kestrava::bundle
