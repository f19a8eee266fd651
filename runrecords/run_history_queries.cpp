/*
 * Answers the history and export queries against the runs table: a page of runs, their count,
 * first-pass yield per hour and a cycle-time histogram. Each method checks ready() and builds a
 * Where from the RunFilter. The Where's SQL text is appended to the query, and its values are
 * bound as parameters in the order they were added. A failed read calls readFailed, and runs also
 * hands back m_error.
 */
#include "records/run_result_text.h"
#include "runrecords/run_archive.h"
#include "runrecords/run_columns.h"
#include "runrecords/sqlite_statement.h"

#include <algorithm>

namespace tavrinel::runrecords {

// What the history and the exports ask of the archive.

// The filter as a WHERE clause with its values, bound in order.
struct RunArchive::Where {
    // Starting from the always-true " WHERE 1" lets every condition, including those the callers
    // append, begin with " AND".
    std::string sql = " WHERE 1";
    std::vector<std::string> values;

    explicit Where(const RunFilter& filter) {
        add("started_utc >= ?", filter.sinceUtc);
        add("started_utc < ?", filter.untilUtc);
        add("lot_number = ?", filter.lotNumber);
        add("serial_number = ?", filter.serialNumber);
        add("result = ?", filter.result);
        if (filter.succeeded)
            sql += *filter.succeeded ? " AND succeeded = 1" : " AND succeeded = 0";
    }
    // An empty value adds neither a condition nor a parameter, so sql and values stay in step.
    // With an empty filter, sql stays " WHERE 1" and values is empty.
    void add(const char* condition, const std::string& value) {
        if (value.empty())
            return;
        sql += std::string(" AND ") + condition;
        values.push_back(value);
    }
    // Binds the values from parameter 1 on; returns the next parameter's number.
    int bind(sqlite3_stmt* statement) const {
        int index = 1;
        for (const std::string& value : values)
            sqlite3_bind_text(statement, index++, value.c_str(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        return index;
    }
};

RunArchive::RunsRead RunArchive::runs(const RunFilter& filter, int limit, int offset) {
    RunsRead read;
    if (!ready()) {
        read.error = m_error;
        return read;
    }
    const Where where(filter);
    // Newest first; rowid breaks ties between runs with the same start time, so the order is fixed
    // from one page to the next.
    Statement query(m_db, "SELECT " + m_columns + " FROM runs" + where.sql +
                              " ORDER BY started_utc DESC, rowid DESC LIMIT ? OFFSET ?");
    int step = SQLITE_ERROR;
    if (query) {
        // LIMIT and OFFSET come after the filter's placeholders in the text, so they take the two
        // numbers after the last filter value.
        const int next = where.bind(query.get());
        sqlite3_bind_int(query.get(), next, limit);
        sqlite3_bind_int(query.get(), next + 1, offset);
        for (step = query.step(); step == SQLITE_ROW; step = query.step())
            read.runs.push_back(ReadRecord(query));
    }
    // step starts as SQLITE_ERROR, so a statement that did not prepare is reported too. Rows read
    // before a failed step stay in the result.
    if (step != SQLITE_DONE) {
        readFailed(read.runs.size());
        read.error = m_error;
    }
    return read;
}

std::int64_t RunArchive::count(const RunFilter& filter) {
    if (!ready())
        return 0;
    const Where where(filter);
    Statement query(m_db, "SELECT count(*) FROM runs" + where.sql);
    if (query)
        where.bind(query.get());
    // A failed prepare or step also gives 0, the same as a filter that matches nothing.
    if (!query || query.step() != SQLITE_ROW) {
        readFailed();
        return 0;
    }
    return sqlite3_column_int64(query.get(), 0);
}

// A box's first Program run is the first of its serial number among the
// runs shown; a run without a serial number is a box of its own.
std::vector<HourlyYield> RunArchive::firstPassYieldPerHour(const RunFilter& filter) {
    std::vector<HourlyYield> hours;
    if (!ready())
        return hours;
    const Where where(filter);
    // The inner query numbers each box's runs by start time. The box is the serial number or, when
    // that is blank or NULL, 'run ' plus the rowid, so such a run stands alone. The outer query
    // keeps attempt 1 and groups by the first 13 characters of started_utc, the date and hour.
    // Because the filter applies inside, the first run is the first among the filtered runs.
    Statement query(m_db,
                    "SELECT substr(started_utc, 1, 13) AS hour, count(*), sum(succeeded) FROM ("
                    "SELECT started_utc, succeeded, ROW_NUMBER() OVER (PARTITION BY CASE WHEN "
                    "coalesce(serial_number, '') = '' THEN 'run ' || rowid ELSE serial_number END "
                    "ORDER BY started_utc, rowid) AS attempt FROM runs" +
                        where.sql +
                        " AND kind = 'Program') WHERE attempt = 1 GROUP BY hour ORDER BY hour");
    if (!query)
        return hours;
    where.bind(query.get());
    while (query.step() == SQLITE_ROW) {
        HourlyYield hour;
        hour.hourUtc = std::get<std::string>(query.column(0));
        hour.firstRuns = sqlite3_column_int(query.get(), 1);
        hour.passed = sqlite3_column_int(query.get(), 2);
        hours.push_back(hour);
    }
    return hours;
}

std::vector<CycleTimeBin> RunArchive::cycleTimes(const RunFilter& filter, int bins,
                                                 const std::string& kind) {
    std::vector<CycleTimeBin> histogram;
    if (bins <= 0 || !ready())
        return histogram;
    // Not const: the kind joins the filter, and an empty kind adds no condition.
    Where where(filter);
    where.add("kind = ?", kind);
    // A run that never reached the box (a refused file, an unattended run
    // that ended early) took no cycle time worth the name.
    std::string reached;
    for (const std::string& result : ResultsBeforeTheBox())
        reached += (reached.empty() ? " AND result NOT IN ('" : ", '") + result + "'";
    reached += reached.empty() ? "" : ")";
    // The bins span the shortest to the longest run: cycle times of one
    // product lie close together, far from 0.
    std::int64_t shortest = 0;
    std::int64_t longest = 0;
    {
        Statement query(m_db, "SELECT count(*), min(coalesce(duration_ms, 0)), "
                              "max(coalesce(duration_ms, 0)) FROM runs" +
                                  where.sql + reached);
        if (!query)
            return histogram;
        where.bind(query.get());
        // No matching runs gives an empty histogram, not bins of zero.
        if (query.step() != SQLITE_ROW || sqlite3_column_int64(query.get(), 0) == 0)
            return histogram;
        shortest = sqlite3_column_int64(query.get(), 1);
        longest = sqlite3_column_int64(query.get(), 2);
    }
    // Example: with shortest 30000 ms, longest 42000 ms and 6 bins, the width is 2000 ms and the
    // bins run from 30-32 s up to 40-42 s. The width is at least 1 ms, so runs that all last the
    // same time still get bins.
    const double width = std::max<double>(1.0, static_cast<double>(longest - shortest) / bins);
    histogram.resize(static_cast<std::size_t>(bins));
    for (int i = 0; i < bins; ++i) {
        CycleTimeBin& bin = histogram[static_cast<std::size_t>(i)];
        bin.fromSeconds = (static_cast<double>(shortest) + i * width) / 1000.0;
        bin.toSeconds = (static_cast<double>(shortest) + (i + 1) * width) / 1000.0;
    }
    // A run's bin is its offset from the shortest divided by the width, cut to a whole number and
    // held between 0 and bins - 1. With the numbers above, the longest run gives 6 and goes into
    // bin 5. A missing duration counts as 0, as it does for the min and max.
    Statement query(m_db, "SELECT min(max(CAST((coalesce(duration_ms, 0) - ?) / ? AS INTEGER), "
                          "0), ?), count(*) FROM runs" +
                              where.sql + reached + " GROUP BY 1");
    if (!query)
        return histogram;
    // The three bin parameters come before the filter's in the SQL text, and Where::bind numbers
    // from 1, so the filter values are bound by hand below.
    sqlite3_bind_int64(query.get(), 1, shortest);
    sqlite3_bind_double(query.get(), 2, width);
    sqlite3_bind_int(query.get(), 3, bins - 1);
    // The filter's values follow the three of the bins.
    int index = 4;
    for (const std::string& value : where.values)
        sqlite3_bind_text(query.get(), index++, value.c_str(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    while (query.step() == SQLITE_ROW)
        histogram[static_cast<std::size_t>(sqlite3_column_int(query.get(), 0))].runs =
            sqlite3_column_int(query.get(), 1);
    return histogram;
}

} // namespace tavrinel::runrecords
