#pragma once

#include <cstddef>
#include <iconv.h>
#include <string>

namespace tavrinel::testing {

// Whether `text` is valid UTF-8, in the C library's own judgement (not the
// tool's, which is what the tests check).
inline bool IsValidUtf8(std::string text) {
    iconv_t check = iconv_open("UTF-8", "UTF-8");
    char* in = text.data();
    std::size_t inLeft = text.size();
    std::string out(text.size() + 16, '\0');
    char* to = out.data();
    std::size_t outLeft = out.size();
    const bool valid = iconv(check, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(check);
    return valid && inLeft == 0;
}

} // namespace tavrinel::testing
