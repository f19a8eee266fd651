#include "paramfile/file_path.h"

namespace tavrinel {

std::size_t LastSeparatorPosition(const std::string& path) {
    const std::size_t found = path.find_last_of("/\\");
    return found == std::string::npos ? 0 : found + 1;
}

std::string FileNameOf(const std::string& path) {
    return path.substr(LastSeparatorPosition(path));
}

FilePathTexts PathLabelTexts(const std::string& path) {
    constexpr std::size_t kShownDirectoryLength = 41;
    const std::size_t p = LastSeparatorPosition(path);
    FilePathTexts texts;
    // Positions p - 40 to p, that is the 41 characters ending with the separator.
    texts.directory = p < kShownDirectoryLength
                          ? path.substr(0, p)
                          : "..." + path.substr(p - kShownDirectoryLength, kShownDirectoryLength);
    texts.name = path.substr(p);
    return texts;
}

} // namespace tavrinel
