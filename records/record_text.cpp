/*
 * Turns byte strings into valid UTF-8 for run records. Utf8SequenceAt measures one well-formed
 * sequence; ValidUtf8 keeps those sequences and writes every other byte as a \xHH escape.
 * SystemText keeps text that is already valid, otherwise tries an iconv decode from the locale's
 * character set, and escapes as the last step. MakeTextsValid applies ValidUtf8 to each string
 * field of a RunRecord.
 */
#include "records/record_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>

namespace tavrinel {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when none
// starts there (a stray continuation byte, an overlong form, a surrogate, a
// code point beyond U+10FFFF, a sequence cut short).
std::size_t Utf8SequenceAt(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Bounds for the second byte only; the lead bytes E0, ED, F0 and F4 narrow them, and any third
    // or fourth byte must lie in 80..BF.
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return lead == 0 ? 0 : 1;
    // C0 and C1 are excluded because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong form
        if (lead == 0xED)
            high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    } else {
        // Bytes 80..C1 and F5..FF never start a sequence.
        return 0;
    }
    // The size check comes first, so byte(1) is read only when the whole sequence fits; for
    // example E0 80 80 fails because 80 is below A0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // A zero length also covers a NUL byte, so text holding NUL is not valid.
        const std::size_t length = Utf8SequenceAt(text.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Taken by value so it can be upper-cased in place; "utf-8" and "Utf8" both match.
bool NamesUtf8(std::string characterSet) {
    for (char& c : characterSet)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return characterSet == "UTF-8" || characterSet == "UTF8";
}

// `bytes` decoded from `characterSet` into UTF-8; "" (and false) when one of
// them does not decode.
bool DecodeInto(std::string_view bytes, const std::string& characterSet, std::string& decoded) {
    // iconv_open takes the target set first and the source set second.
    iconv_t converter = iconv_open("UTF-8", characterSet.c_str());
    if (reinterpret_cast<std::intptr_t>(converter) == -1) // iconv_open's failure
        return false;
    std::string input(bytes);
    // Room for four output bytes per input byte plus slack; output that needs more makes iconv
    // fail, and the text then counts as not decoded.
    decoded.assign(input.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = decoded.data();
    std::size_t outLeft = decoded.size();
    // Only a call that neither failed nor left input counts; an invalid or cut-off sequence makes
    // iconv return -1.
    const bool whole =
        iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    // On failure decoded is emptied, so a caller never gets a partial decode.
    decoded.resize(whole ? decoded.size() - outLeft : 0);
    return whole;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    // Most texts are plain ASCII: the forwarder passes every text of every run.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte != 0 && byte < 0x80;
        }))
        return std::string(text);
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceAt(text.substr(at));
        if (length > 0) {
            valid.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Room for a backslash, 'x', two hex digits and the terminator.
        char escaped[5];
        // A stray byte 0x80, for example, becomes the four characters \x80.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
        valid += escaped;
        ++at;
    }
    return valid;
}

std::string LocaleCharacterSet() {
    // The name follows the process's LC_CTYPE locale; a null result gives "".
    const char* name = nl_langinfo(CODESET);
    return name ? name : "";
}

std::string SystemText(std::string_view bytes, const std::string& characterSet) {
    // Valid UTF-8 is returned unchanged, whatever the locale's set.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string decoded;
    // iconv is skipped when no set is named or the set is UTF-8, since the bytes have already
    // failed as UTF-8; a decoded result is validated again.
    if (!characterSet.empty() && !NamesUtf8(characterSet) &&
        DecodeInto(bytes, characterSet, decoded) && IsValidUtf8(decoded))
        return decoded;
    return ValidUtf8(bytes);
}

void MakeTextsValid(RunRecord& run) {
    // Each string field is listed by address; a string field left out of this list is not made
    // valid.
    for (std::string* text : {&run.runId,          &run.station,           &run.port,
                              &run.device,         &run.operatorLogin,     &run.startedUtc,
                              &run.endedUtc,       &run.startedLocal,      &run.filePath,
                              &run.fileName,       &run.fileSha256,        &run.boxFamily,
                              &run.boxType,        &run.controllerVersion, &run.serialNumber,
                              &run.orderNumber,    &run.lotNumber,         &run.productName,
                              &run.kind,           &run.runOption,         &run.linkTiming,
                              &run.result,         &run.resultText,        &run.stoppedBy,
                              &run.verifyExpected, &run.verifyRead})
        *text = ValidUtf8(*text);
}

} // namespace tavrinel
