#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel {

// The link timing of a run with the protocol's own pauses ("Fast" otherwise).
inline constexpr const char* kSpecLinkTiming = "Spec";

// What one Program or Verify run did, window or unattended, whatever its end:
// the data a quality engineer asks about afterwards. Plain values, so the
// store behind RunRecorder decides how they are kept.
struct RunRecord {
    std::string runId; // unique over every station and time (a random UUID)

    std::string station; // host name
    std::string port;    // "COM3"
    std::string device;  // the device the port maps to, "/dev/ttyUSB0"
    std::string operatorLogin;

    // Start and end in UTC as "2026-12-13T04:31:07.250Z"; the start also in
    // the station's local time ("2026-12-13 05:31:07").
    std::string startedUtc;
    std::string endedUtc;
    std::string startedLocal;
    std::int64_t durationMs = 0;

    std::string filePath;
    std::string fileName;
    std::string fileSha256; // of the bytes the run worked from; "" without a file
    std::optional<int> checksumXor;
    std::optional<int> checksumSum; // modulo 256, as the window shows it

    std::string boxFamily; // "Fenra", "Tms"; "" when no box was identified
    std::string boxType;   // the type name the box gave
    std::string controllerVersion;
    std::string serialNumber; // read from the box
    std::string orderNumber;

    std::string lotNumber; // with lot data on
    std::string productName;

    std::string kind;        // "Program", "Verify"
    bool unattended = false; // started by a line controller
    std::string runOption;   // "Program", "Verify"
    std::string linkTiming = kSpecLinkTiming;
    bool verificationRan = false;

    // The typed end: "Success", "VerifyFailed", ..., or an early end of an
    // unattended run ("NoConnection", ...).
    std::string result;
    bool succeeded = false;
    std::string resultText; // what result.txt, the lot file or the window said
    std::string stoppedBy;  // "SIGTERM" when a signal ended the run

    std::int64_t retries = 0;
    std::int64_t commErrors = 0;

    // A failed verification: the address, and the bytes as hexadecimal text.
    std::optional<int> verifyAddress;
    std::string verifyExpected;
    std::string verifyRead;

    bool operator==(const RunRecord&) const = default;
};

// Where the runs are kept. Recording is part of a run, so it is quick and
// never throws; a store that cannot keep the record says why.
class RunRecorder {
public:
    struct Result {
        bool kept = false;
        // Something the operator should know even though the record was
        // kept (a damaged store was moved aside); "" when nothing.
        std::string notice;
        std::string error; // why it was not kept
    };

    virtual ~RunRecorder() = default;
    virtual Result record(const RunRecord& run) = 0;
    // What the store had to say when it was opened, before any record (a
    // damaged store moved aside); "" when nothing. Taken once.
    virtual std::string takeNotice() { return {}; }
};

} // namespace tavrinel
