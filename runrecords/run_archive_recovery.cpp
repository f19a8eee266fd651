#include "runrecords/archive_salvage.h"
#include "runrecords/run_archive.h"
#include "runrecords/sqlite_statement.h"

namespace tavrinel::runrecords {

// What the archive does about a damaged file.

std::optional<RunArchive::Damage> RunArchive::findDamage() {
    if (!ready() || !m_identity)
        return std::nullopt;
    Damage damage{*m_identity, {}};
    Statement check(m_db, "PRAGMA quick_check(1)");
    const int step = check ? check.step() : SQLITE_ERROR;
    if (step == SQLITE_ROW) {
        const ColumnValue said = check.column(0);
        if (said == ColumnValue(std::string("ok")))
            return std::nullopt;
        damage.why = "the check of every page found: " + (std::holds_alternative<std::string>(said)
                                                              ? std::get<std::string>(said)
                                                              : std::string("a fault"));
        return damage;
    }
    if (!damaged(sqlite3_extended_errcode(m_db))) {
        m_error = "Cannot check the run records " + m_path + ": " + sqlite3_errmsg(m_db);
        return std::nullopt;
    }
    damage.why = sqlite3_errmsg(m_db);
    return damage;
}

void RunArchive::startAgainIfStill(const Damage& damage) {
    followReplacement();
    if ((m_db || open()) && m_identity && *m_identity == damage.file)
        startAgainAfterDamage(damage.why);
}

// Of several stations that find the file damaged at once, the first to get
// the lock moves it aside and starts the new one; the others find the new
// one when they get the lock, and write into it.
bool RunArchive::startAgainAfterDamage(const std::string& why) {
    const std::string damage = "The run records " + m_path + " are damaged (" + why + ")";
    if (m_onDamage == OnDamage::Report || m_startingAgain) {
        close();
        m_error = m_startingAgain ? damage + " as soon as they were started"
                                  : damage + "; the station moves them aside and starts new ones.";
        return false;
    }
    ArchiveLock lock(LockPathOf(m_file), ArchiveLock::Missing::Create);
    if (!lock.take(ArchiveLock::Mode::Exclusive, kLongestLockWait)) {
        close();
        m_error = damage + " and cannot be moved aside: " + lock.error();
        return false;
    }
    if (!stillAtPath()) {
        close();
        lock.release();
        return open();
    }
    // Stations write only under the file's write lock, and look whether the
    // file is still theirs once they hold it: nobody records into the file
    // while it moves. A file too damaged to lock takes no records anyway.
    const bool writeLocked = m_db && execute("BEGIN IMMEDIATE");
    if (!writeLocked && m_db && (sqlite3_errcode(m_db) & 0xFF) == SQLITE_BUSY) {
        close();
        m_error = damage + " and cannot be moved aside: another process holds them locked";
        return false;
    }
    const MovedAside aside = MoveAside(m_file);
    if (writeLocked)
        execute("ROLLBACK");
    close();
    if (aside.error) {
        m_error = damage + " and cannot be moved aside: " + aside.error.message();
        return false;
    }
    m_startingAgain = true;
    const bool opened = open();
    const std::string carried = opened ? carryOver(aside.path) : ".";
    m_startingAgain = false;
    m_notice = "The run records " + m_path + " were damaged (" + why + "); they were moved to " +
               aside.path + " and new run records were started" + carried;
    return opened;
}

// The new file takes the runs of the damaged one that still read, as they
// were: where they stand with the plant included, so that nothing is
// forwarded twice and a run the plant refused stays set aside. What became
// of them, as the end of the notice.
std::string RunArchive::carryOver(const std::string& damagedPath) {
    const std::vector<SalvagedRun> runs = ReadableRuns(damagedPath);
    if (runs.empty())
        return "; no run could be read from them.";
    const std::string count = std::to_string(runs.size());
    bool inserted = execute("BEGIN IMMEDIATE");
    Statement insert(m_db, "INSERT OR IGNORE INTO runs (" + ColumnList() + ", forwarded) VALUES (" +
                               Placeholders(RunColumns().size() + 1) + ")");
    inserted = inserted && static_cast<bool>(insert);
    for (const SalvagedRun& salvaged : runs) {
        if (!inserted)
            break;
        sqlite3_reset(insert.get());
        const int next = BindRun(insert, salvaged.run);
        sqlite3_bind_int(insert.get(), next, salvaged.forwarded);
        inserted = insert.step() == SQLITE_DONE;
    }
    if (inserted && execute("COMMIT"))
        return " with the " + count + " runs that could still be read from them.";
    failed(true);
    return "; the " + count + " runs that could still be read from them could not be written (" +
           m_lastFailure.why + ") and are only in the moved file.";
}

} // namespace tavrinel::runrecords
