// Feeds arbitrary text to the private-profile reader and writer. A value
// written into any file must read back as written, and every other key must
// read as before.
#include "platform/private_profile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrinel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"Version", "AppType", "NoVerify", "x"}) {
        const std::string value = ReadProfileStringFromText(text, "SETTINGS", key, "");
        if (value.size() >= kProfileBufferSize)
            __builtin_trap();
    }
    const std::string before = ReadProfileStringFromText(text, "SETTINGS", "AppType", "<none>");
    const std::string written = WriteProfileStringToText(text, "SETTINGS", "Version", "7");
    if (ReadProfileStringFromText(written, "settings", "VERSION", "") != "7")
        __builtin_trap();
    if (ReadProfileStringFromText(written, "SETTINGS", "AppType", "<none>") != before)
        __builtin_trap();
    return 0;
}
