/*
 * Lets the page hand links and files to the desktop. page_script returns a script that catches
 * qualifying link clicks and sends them as open_url calls. handle checks each URL against the
 * call's allow patterns with url_allowed before passing it to the desktop handler, and reveals
 * existing files or folders for reveal_item_in_dir. In a build without a desktop handler both
 * commands fail.
 */
#include "shell/facilities/opener/opener_facility.h"

#include <algorithm>
#include <cctype>

#include "shell/facilities/facility_args.h"
#include "shell/facilities/fs/fs_scope.h"

namespace kestrava::shell::opener {
namespace {

// Clicks the page has not handled itself, with the primary button and neither Meta nor Alt,
// on a link that opens elsewhere (target _blank, or Ctrl / Shift held) to a web, mail or phone
// address: the system's handler opens it instead of the view.
constexpr const char* kPageScript = R"JS((function () {
  var ipc = window.__KESTRAVA_IPC__;
  if (!ipc || window.__KESTRAVA_OPENER_SCRIPT__) return;
  Object.defineProperty(window, '__KESTRAVA_OPENER_SCRIPT__', { value: true });
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var node = e.target;
    var a = node && node.closest ? node.closest('a') : null;
    if (!a) return;
    var href = a.href;
    if (href && typeof href === 'object' && 'baseVal' in href) href = href.baseVal;
    if (!href) return;
    var target = a.target;
    if (target && typeof target === 'object' && 'baseVal' in target) target = target.baseVal;
    if (!(target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(href, window.location.href); } catch (_) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href })
      .catch(function (err) { console.error('[Kestrava] Failed to open URL:', url.href, err); });
  });
})();)JS";

}  // namespace

bool url_allowed(const std::vector<std::string>& patterns, std::string_view url) {
  std::string normal(url);
  // Schemes are case-insensitive; compare them in lower case.
  auto colon = normal.find(':');
  if (colon != std::string::npos)
    std::transform(normal.begin(), normal.begin() + static_cast<std::ptrdiff_t>(colon), normal.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A control character anywhere refuses the URL before any pattern is tried.
  for (char c : normal)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return fs::glob_match(p, normal, false); });
}

std::string refused_url_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

std::string OpenerFacility::page_script() const { return kPageScript; }

void OpenerFacility::handle(FacilityCall call) {
  FacilityArgs in("plugin:opener|" + call.command, call.args);
  if (call.command == "open_url") {
    auto url = in.text("url");
    if (!url) return call.reply(fail(url.error()));
    // The scope is checked before the desktop is, so a refused URL reports the refusal even in a
    // build without handlers.
    if (!url_allowed(call.scope.allow, *url)) return call.reply(fail(refused_url_text(*url)));
    if (!desktop_) return call.reply(fail("the desktop's handlers are not available in this build"));
    if (auto error = desktop_->open_url(*url)) return call.reply(fail(*error));
    return call.reply(Json(nullptr));
  }
  if (call.command == "reveal_item_in_dir") {
    if (!desktop_) return call.reply(fail("the desktop's handlers are not available in this build"));
    std::vector<std::string> paths;
    // A "path" text takes precedence over "paths"; non-string entries of "paths" are skipped, and
    // an absent or empty array fails as a missing "path".
    if (auto one = in.optional_text("path"); one && *one) {
      paths.push_back(**one);
    } else if (auto many = in.array_or_empty("paths"); many && !many->empty()) {
      for (const auto& p : *many)
        if (p.is_string()) paths.push_back(p.get<std::string>());
    } else {
      return call.reply(fail(in.missing("path")));
    }
    // Paths are checked and revealed one at a time; the first missing path or failed reveal ends
    // the call with its error, after earlier paths were already revealed.
    for (const auto& p : paths) {
      std::error_code error;
      if (!std::filesystem::exists(p, error))
        return call.reply(fail("cannot reveal " + p + ": no such file or folder"));
      if (auto failed = desktop_->reveal(p)) return call.reply(fail(*failed));
    }
    return call.reply(Json(nullptr));
  }
  call.reply(fail("Command plugin:opener|" + call.command + " not found"));
}

}  // namespace kestrava::shell::opener
