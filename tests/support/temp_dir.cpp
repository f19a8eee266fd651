/*
 * Creates the per-test scratch directory and removes it again, and reads or writes whole files as
 * raw bytes.
 */
#include "tests/support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavrinel::testing {

TempDir::TempDir() {
    // The process id and a process-wide atomic counter keep names apart across concurrent test
    // processes and within one, e.g. tavrinel-test-4321-0, then tavrinel-test-4321-1.
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("tavrinel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Clears leftovers from an earlier process that had the same id.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFileBytes(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace tavrinel::testing
