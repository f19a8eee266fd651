#pragma once

#include <string>
#include <string_view>

namespace tavrinel {

// Replaces the content of the file at `path` (creating it when missing) in
// one step: the content is written beside it and renamed over it, so a failed
// write never leaves half a file, and several stations writing the same file
// at once each leave a whole one. The file beside it gets an unpredictable
// name and is created exclusively. True on success.
bool ReplaceFileContent(const std::string& path, std::string_view content);

} // namespace tavrinel
