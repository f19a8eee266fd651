// Feeds arbitrary bytes to the password file reader. Whatever it accepts must
// be a password the writer can store again and read back unchanged.
#include "access/password_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrinel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto password = DecodePasswordFile(bytes);
    if (!password)
        return 0;
    if (password->size() > kMaxStorablePasswordLength)
        __builtin_trap();
    const auto rewritten =
        EncodePasswordFile(*password, [](std::size_t count) { return count - 1; });
    if (!rewritten || DecodePasswordFile(*rewritten) != *password)
        __builtin_trap();
    return 0;
}
