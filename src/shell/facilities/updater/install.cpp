/*
 * Replaces the installed executable with a downloaded one. It copies the download into a uniquely
 * named file in the target's folder, gives that copy the old file's permission bits, syncs and
 * closes it, and checks the signature on it. It then renames the copy over the target and syncs
 * the folder. Every failure after the copy exists removes the copy and answers a text starting
 * "Install failed".
 */
#include "shell/facilities/updater/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/local_file.h"

namespace kestrava::shell::updater {
namespace {

std::string failure(const std::string& what, int error = errno) {
  return "Install failed: " + what + ": " + std::strerror(error);
}

std::string failure(const std::string& what, const net::OpenFailure& why) {
  return "Install failed: " + what + ": " + why.text;
}

}  // namespace

std::expected<void, std::string> install_executable(const std::filesystem::path& download,
                                                    const std::filesystem::path& target,
                                                    const PublicKey& key,
                                                    const Signature& signature) {
  if (target.empty()) return std::unexpected(std::string("Install failed: the installed executable is unknown"));
  struct stat installed {};
  mode_t mode = 0755;
  // The old permission bits are kept minus set-user-ID and set-group-ID. When nothing exists at
  // the target, the copy gets 0755.
  if (::stat(target.c_str(), &installed) == 0) mode = installed.st_mode & 07777 & ~mode_t(06000);

  const auto folder = target.parent_path();
  // Staging in the target's own folder keeps the later rename within one filesystem.
  auto created = net::create_unique_file(folder, ".kestrava-update-");
  if (!created) return std::unexpected(failure("cannot write into " + folder.string(), created.error()));
  net::RegularFile& out = created->file;
  const std::filesystem::path staged = created->path;
  auto discard = [&](std::string text) {
    (void)out.close();
    ::unlink(staged.c_str());
    return std::unexpected(std::move(text));
  };

  // The download is this process's own file in its private folder: a link there is not taken.
  auto in = net::open_regular_file(download, net::kReadOwnFile);
  if (!in) return discard(failure("cannot read the download", in.error()));
  char buffer[1 << 16];
  for (;;) {
    auto n = in->read_some(buffer, sizeof buffer);
    if (!n) return discard(failure("cannot read the download", n.error()));
    if (*n == 0) break;
    if (auto w = out.write_all(std::string_view(buffer, *n)); !w)
      return discard(failure("cannot write " + staged.string(), w.error()));
  }
  (void)in->close();
  if (auto m = out.set_mode(mode); !m) return discard(failure("cannot write " + staged.string(), m.error()));
  // Syncing before the rename puts the bytes on disk before the installed name can point at them.
  if (auto s = out.sync(); !s) return discard(failure("cannot write " + staged.string(), s.error()));
  if (auto c = out.close(); !c) {
    ::unlink(staged.c_str());
    return std::unexpected(failure("cannot write " + staged.string(), c.error()));
  }

  // What is renamed into place is what was verified, byte for byte.
  if (auto verified = verify_file(key, signature, staged); !verified) {
    ::unlink(staged.c_str());
    return std::unexpected(verified.error());
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    // The text is built first, so unlink cannot change the errno it reports.
    auto text = failure("cannot replace " + target.string());
    ::unlink(staged.c_str());
    return std::unexpected(text);
  }
  // Syncing the folder makes the rename itself last across a crash.
  net::sync_folder(folder);
  return {};
}

}  // namespace kestrava::shell::updater
