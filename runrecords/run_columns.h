#pragma once

#include "records/run_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace tavrinel::runrecords {

// How a column's value is kept: the local store, the plant database and the
// exports each map these four to their own types.
enum class ColumnType {
    Text,
    Integer, // 64 bits; an optional one may be empty (NULL)
    Boolean,
    Timestamp, // UTC, "2026-12-13T04:31:07.250Z"
};

// Empty (NULL), text (Text, Timestamp), number (Integer) or flag (Boolean).
using ColumnValue = std::variant<std::monostate, std::string, std::int64_t, bool>;

// One field of a RunRecord as a column: the one list the local schema, the
// plant schema, the inserts, the queries and the exports are made from.
struct RunColumn {
    const char* name;
    ColumnType type;
    int sinceVersion; // the local schema version that added it
    ColumnValue (*get)(const RunRecord&);
    void (*set)(RunRecord&, const ColumnValue&);
};

// Every column in table order; run_id comes first.
std::span<const RunColumn> RunColumns();

// The column names joined with ", " (for SQL column lists).
std::string ColumnList();

} // namespace tavrinel::runrecords
