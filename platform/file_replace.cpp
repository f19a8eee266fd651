#include "platform/file_replace.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tavrinel {

bool ReplaceFileContent(const std::string& path, std::string_view content) {
    // A name of this process and call alone: two processes never share it.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace tavrinel
