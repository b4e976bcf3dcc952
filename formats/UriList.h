#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The file list of a drop from a file manager, which hands its files over as a
// text/uri-list: one URI a line, "#" lines are comments. Every entry must be a
// local file URI ("file:///path", "file://localhost/path", "file:/path", or the
// host name of this machine) with a path that percent-decodes to an absolute
// path without a NUL; the result holds the decoded paths in the order given.
// Anything else (a web address among them, a malformed escape, a query or
// fragment, no entry at all) is no file list: nullopt.
std::optional<std::vector<std::string>> parseUriList(std::string_view text);

}  // namespace formats
