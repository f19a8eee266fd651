/*
 * Builds test data for the run archive and its exports. `SampleRun` fills every field of a run
 * record from `n`, so runs differ in id, times, serial, lot, result and counts while the file name
 * and product keep the quotes, comma and line break that exports must escape.
 * `kFirstVersionSchema` is an SQL script that creates the first version of the runs table and its
 * index, inserts one run, and sets the user version to 1, for tests that read an archive of that
 * version.
 */
#pragma once

#include "records/run_record.h"

#include <string>

namespace tavrinel::testing {

// A record with every field set, different per `n`.
inline RunRecord SampleRun(int n) {
    RunRecord run;
    run.runId = "run-" + std::to_string(n);
    run.station = "line3-pc2";
    run.port = "COM3";
    run.device = "/dev/ttyUSB0";
    run.operatorLogin = "operator1";
    // The minute is 10 + n % 50, so n = 4 gives "14" and the minute always has two digits.
    const std::string minute = std::to_string(10 + n % 50);
    // Only n % 10 picks the hour, so n = 7 starts at "2026-12-13T07:17:07Z" and n = 17 repeats
    // that hour.
    run.startedUtc = "2026-12-13T0" + std::to_string(n % 10) + ":" + minute + ":07Z";
    run.endedUtc = "2026-12-13T0" + std::to_string(n % 10) + ":" + minute + ":19Z";
    run.startedLocal = "2026-12-13 05:" + minute + ":07";
    run.durationMs = 12000 + n;
    run.filePath = "/data/params/unit, \"7\".rvd";
    run.fileName = "unit, \"7\".rvd";
    run.fileSha256 = std::string(64, 'a');
    run.checksumXor = n % 256;
    run.checksumSum = 200;
    run.boxFamily = "Fenra";
    run.boxType = "FenraS-FenraB";
    run.controllerVersion = "3.29.1";
    run.serialNumber = std::to_string(100000 + n);
    run.orderNumber = "12345";
    // Even n get lot 4711, odd n get 4712.
    run.lotNumber = n % 2 == 0 ? "4711" : "4712";
    run.productName = "Widget\nline two";
    run.kind = "Program";
    run.unattended = n % 3 == 0;
    run.runOption = "Program";
    run.linkTiming = "Spec";
    run.verificationRan = true;
    // Every fourth run, n = 0, 4, 8 and so on, fails; only those runs get the verify address and
    // bytes below.
    run.succeeded = n % 4 != 0;
    run.result = run.succeeded ? "Success" : "VerifyFailed";
    run.resultText = run.succeeded ? "PROGRAM + VERIFY SUCCESSFUL" : "PROGRAM + VERIFY FAILED";
    // Retries run from 0 to 4 and communication errors from 0 to 6, so several runs share each
    // value.
    run.retries = n % 5;
    run.commErrors = n % 7;
    if (!run.succeeded) {
        run.verifyAddress = 0x3C8;
        run.verifyExpected = "12 34";
        run.verifyRead = "12 FF";
    }
    return run;
}

// The first version of the archive, as stations wrote it.
inline constexpr const char* kFirstVersionSchema = R"(
CREATE TABLE IF NOT EXISTS runs (run_id TEXT NOT NULL UNIQUE, station TEXT, port TEXT,
  device TEXT, operator_login TEXT, started_utc TEXT, ended_utc TEXT, started_local TEXT,
  duration_ms INTEGER, file_path TEXT, file_name TEXT, file_sha256 TEXT, checksum_xor INTEGER,
  checksum_sum INTEGER, box_family TEXT, box_type TEXT, controller_version TEXT,
  serial_number TEXT, order_number TEXT, lot_number TEXT, product_name TEXT, kind TEXT,
  unattended INTEGER, run_option TEXT, verification_ran INTEGER, result TEXT,
  succeeded INTEGER, result_text TEXT, stopped_by TEXT, retries INTEGER, comm_errors INTEGER,
  verify_address INTEGER, verify_expected TEXT, verify_read TEXT,
  forwarded INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS runs_waiting ON runs(forwarded) WHERE forwarded = 0;
INSERT INTO runs (run_id, station, started_utc, kind, result, succeeded, serial_number)
  VALUES ('old-run', 'line1-pc1', '2026-11-02T08:00:00Z', 'Program', 'Success', 1, '99');
PRAGMA user_version = 1;
)";

} // namespace tavrinel::testing
