#pragma once

#include "tests/support/temp_dir.h"

#include <regex>
#include <set>
#include <sqlite3.h>
#include <string>

#include <gtest/gtest.h>

namespace tavrinel::testing {

// Damage done to a closed archive file as a failing disk does it: bytes
// overwritten in place. The runs are those of SampleRun, whose rows begin
// with their id and the station ("run-7line3-pc2").

inline void OverwriteBytes(const std::string& path, std::size_t offset, std::size_t count) {
    std::string content = ReadFileBytes(path);
    ASSERT_GE(content.size(), offset + count);
    for (std::size_t i = offset; i < offset + count; ++i)
        content[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
    WriteFileBytes(path, content);
}

inline std::size_t PageSizeOf(const std::string& content) {
    // Big-endian at offset 16 of the header.
    return static_cast<std::size_t>(static_cast<unsigned char>(content.at(16))) << 8 |
           static_cast<unsigned char>(content.at(17));
}

// Overwrites the page (numbered from 1) that holds `marker`; the ids of the
// runs whose rows were on it.
inline std::set<std::string> OverwritePageHolding(const std::string& path,
                                                  const std::string& marker) {
    const std::string content = ReadFileBytes(path);
    const std::size_t pageSize = PageSizeOf(content);
    const std::size_t at = content.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    if (at == std::string::npos)
        return {};
    const std::size_t start = at / pageSize * pageSize;
    const std::string page = content.substr(start, pageSize);
    std::set<std::string> lost;
    static const std::regex row("(run-[0-9]+)line3-pc2");
    for (auto match = std::sregex_iterator(page.begin(), page.end(), row);
         match != std::sregex_iterator(); ++match)
        lost.insert((*match)[1]);
    OverwriteBytes(path, start, pageSize);
    return lost;
}

// The first page of a table or index of the file.
inline int RootPageOf(const std::string& path, const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?", -1, &query,
                       nullptr);
    sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int page = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : 0;
    sqlite3_finalize(query);
    sqlite3_close(db);
    EXPECT_GT(page, 0) << name;
    return page;
}

inline void OverwritePage(const std::string& path, int page) {
    const std::size_t pageSize = PageSizeOf(ReadFileBytes(path));
    OverwriteBytes(path, static_cast<std::size_t>(page - 1) * pageSize, pageSize);
}

} // namespace tavrinel::testing
