#pragma once

#include <cstddef>
#include <string>

namespace tavrinel {

// Paths may come in either style: files opened on this machine carry "/",
// paths in recent-file lists and command lines written on a Windows station
// carry "\". The file name starts after whichever separator comes last.

// 1-based position of the last "/" or "\" in the path; 0 when it has none.
std::size_t LastSeparatorPosition(const std::string& path);

// The text after the last separator; the whole path when it has none.
std::string FileNameOf(const std::string& path);

// The two texts of the path labels: the directory part (shortened to "..."
// and its last 41 characters once the last separator stands at position 41
// or later) and the file name.
struct FilePathTexts {
    std::string directory;
    std::string name;
    bool operator==(const FilePathTexts&) const = default;
};
FilePathTexts PathLabelTexts(const std::string& path);

} // namespace tavrinel
