/*
 * Decides whether a file-system call may touch a path. resolve_path turns each path into one
 * absolute, link-resolved form with no trailing slash. path_allowed tests that text against the
 * scope's deny globs, then its allow globs, and last asks AdmittedPaths, whose three sets the
 * dialogs fill under a shared mutex. glob_match walks the text once per pattern piece, keeping the
 * set of reachable positions instead of backtracking.
 */
#include "shell/facilities/fs/fs_scope.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

namespace kestrava::shell::fs {

namespace {

enum class Token { literal, one, star, deep, deep_folder };

struct Piece {
  Token kind;
  char c = 0;
};

std::vector<Piece> tokenize(std::string_view pattern, bool separator_is_literal) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      std::size_t run = 1;
      while (i + run < pattern.size() && pattern[i + run] == '*') ++run;
      if (run == 1 && separator_is_literal) {
        out.push_back({Token::star});
      } else if (separator_is_literal && i + run < pattern.size() && pattern[i + run] == '/') {
        out.push_back({Token::deep_folder});  // "**/": no folder, or any folders
        ++i;
      } else {
        out.push_back({Token::deep});
      }
      i += run - 1;
    } else if (pattern[i] == '?') {
      out.push_back({Token::one});
    } else {
      out.push_back({Token::literal, pattern[i]});
    }
  }
  return out;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text, bool separator_is_literal) {
  const auto pieces = tokenize(pattern, separator_is_literal);
  const std::size_t n = text.size();
  // reach[j]: the pieces so far can match exactly text[0, j).
  std::vector<char> reach(n + 1, 0), next(n + 1, 0);
  reach[0] = 1;
  for (const auto& piece : pieces) {
    std::fill(next.begin(), next.end(), 0);
    bool deep_marked = false;
    for (std::size_t j = 0; j <= n; ++j) {
      if (!reach[j]) continue;
      switch (piece.kind) {
        case Token::literal:
          if (j < n && text[j] == piece.c) next[j + 1] = 1;
          break;
        case Token::one:
          if (j < n && !(separator_is_literal && text[j] == '/')) next[j + 1] = 1;
          break;
        case Token::star:
          next[j] = 1;
          for (std::size_t k = j; k < n && text[k] != '/'; ++k) next[k + 1] = 1;
          break;
        case Token::deep:
          // Everything from the first reachable position on; later ones add nothing.
          std::fill(next.begin() + static_cast<std::ptrdiff_t>(j), next.end(), 1);
          j = n;
          break;
        case Token::deep_folder:
          // Each reachable position itself, and after every "/" from the first one on.
          next[j] = 1;
          if (!deep_marked) {
            for (std::size_t k = j; k < n; ++k)
              if (text[k] == '/') next[k + 1] = 1;
            deep_marked = true;
          }
          break;
      }
    }
    reach.swap(next);
  }
  // Only a match of the whole text counts, so an empty pattern matches only empty text.
  return reach[n] != 0;
}

std::filesystem::path resolve_path(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  // Each failing step keeps the form it was given, so a path that cannot be resolved is still
  // compared, in its less resolved form.
  if (error) absolute = path;
  auto resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute;
  resolved = resolved.lexically_normal();
  // "/a/b/" and "/a/b" name the same thing.
  auto text = resolved.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void AdmittedPaths::admit_file(const std::filesystem::path& path) {
  // Resolved before the write lock is taken, so the disk lookups do not hold off readers; the sets
  // hold only resolved forms.
  auto resolved = resolve_path(path);
  std::unique_lock lock(mutex_);
  files_.insert(resolved);
}

void AdmittedPaths::admit_directory(const std::filesystem::path& path, bool recursive) {
  auto resolved = resolve_path(path);
  std::unique_lock lock(mutex_);
  (recursive ? trees_ : folders_).insert(resolved);
}

bool AdmittedPaths::admits(const std::filesystem::path& resolved) const {
  std::shared_lock lock(mutex_);
  if (files_.contains(resolved) || folders_.contains(resolved) || trees_.contains(resolved))
    return true;
  // Direct children of a folder; anything below a tree.
  if (folders_.contains(resolved.parent_path())) return true;
  for (auto up = resolved.parent_path(); !up.empty(); up = up.parent_path()) {
    if (trees_.contains(up)) return true;
    // The parent of the root is the root itself, so without this stop the walk would never end.
    if (up == up.root_path()) break;
  }
  return false;
}

bool path_allowed(const PathScope& scope, const AdmittedPaths& admitted,
                  const std::filesystem::path& path) {
  if (path.empty()) return false;
  const auto resolved = resolve_path(path);
  const std::string& text = resolved.native();
  // Deny is tested first, so a denied path stays refused even when an allow pattern or a dialog
  // admits it. Patterns see the resolved text, so they must be absolute, and a link is judged by
  // its target as far as that exists.
  for (const auto& pattern : scope.deny)
    if (glob_match(pattern, text)) return false;
  for (const auto& pattern : scope.allow)
    if (glob_match(pattern, text)) return true;
  return admitted.admits(resolved);
}

std::string forbidden_path_text(std::string_view path) {
  return "forbidden path: " + std::string(path);
}

}  // namespace kestrava::shell::fs
