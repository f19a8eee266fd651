#pragma once

#include "records/run_record.h"

#include <string>
#include <string_view>

namespace tavrinel {

// Every text a run record holds is valid UTF-8, so that the plant database
// takes it and the exports are valid files, whatever bytes the system gave.

// `text` as valid UTF-8: its valid sequences as they are, each byte that is
// not part of one (and NUL, which ends a C string) as the four characters
// "\xFC", so that nothing is lost and the stray byte shows.
std::string ValidUtf8(std::string_view text);

// The name of the locale's character set ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968" for the C locale).
std::string LocaleCharacterSet();

// A text of the system (a file name, a device path, a login or host name) as
// the system reads it: UTF-8 as it is; otherwise decoded from the locale's
// character set (`characterSet`) where that is another one and decodes
// it; what still does not decode is escaped as ValidUtf8 does.
std::string SystemText(std::string_view bytes,
                       const std::string& characterSet = LocaleCharacterSet());

// Every text field of `run` made valid UTF-8 (ValidUtf8).
void MakeTextsValid(RunRecord& run);

} // namespace tavrinel
