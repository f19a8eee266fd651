#pragma once

#include <string>

namespace tavrinel {

// How an append went: true when the whole text reached the file.
struct Appended {
    int error = 0; // errno of the call that failed, 0 when it went through

    explicit operator bool() const { return error == 0; }
    // The system's words for the error, e.g. "Is a directory".
    std::string errorText() const;
};

// Appends `text` to the file at `path`, creating the file when it is missing.
// The file is opened for this one write and closed at once. Everything goes
// out in a single write on a descriptor opened for appending, so that lines
// written at the same moment by several stations or programs sharing the
// file never tear or overwrite each other. When the file already held text,
// `prefixIfExisting` goes in front of `text` in that same write (the decision
// and the write are made under an exclusive lock on the file, so another
// writer cannot come between them).
// A symbolic link at `path` itself is not followed: the append fails (ELOOP).
// Fails when the file cannot be opened or not everything was written.
Appended AppendWhole(const std::string& path, const std::string& text,
                     const std::string& prefixIfExisting = {});

} // namespace tavrinel
