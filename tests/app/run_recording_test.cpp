// The record of a run holds what the run did: whole stations on the box
// simulator, recording into a real archive in their program directory.
#include "app/presenter/run_presenter.h"
#include "link/frame.h"
#include "platform/host_name.h"
#include "programming/verify_exclusions.h"
#include "records/file_digest.h"
#include "records/result_file.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "sim/sample_files.h"
#include "tests/app/simulated_station.h"
#include "tests/support/case_name.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

constexpr std::uint32_t kSerial = 654321;
constexpr std::uint16_t kOrder = 4242;

StartupConfig WithLots() {
    StartupConfig config = SimulatedStation::normal();
    config.keepLotRecords = true;
    return config;
}

sim::BoxModel FenraBox() {
    sim::BoxModel box = SimBox(BoxType::FenraSFenraB, 3, 29);
    box.setSerialNumber(kSerial);
    box.setOrderNumber(kOrder);
    return box;
}

std::vector<std::uint8_t> SampleBytes() {
    return sim::SampleFileFor(BoxType::FenraSFenraB).bytes;
}

// A station recording into the archive of its program directory.
class RecordedStation {
public:
    explicit RecordedStation(const StartupConfig& config = WithLots(),
                             sim::BoxModel box = FenraBox())
        : m_archive(std::make_unique<runrecords::RunArchive>(archiveIn(m_home)))
        , station(config, std::move(box), m_archive.get()) {}

    // Opens the sample file in the window (a lot started first when lot data are on).
    void openSample(const std::string& name = "unit 7.rvd") {
        station.prompts.lotAnswers.push_back(LotFields{"4711", "Widget", "12.12.2026"});
        station.station->load("");
        const std::vector<std::uint8_t> bytes = SampleBytes();
        WriteFileBytes(station.home.file(name), std::string(bytes.begin(), bytes.end()));
        station.fileChooser.answers.push_back(station.home.file(name));
        station.station->fileOpen();
        station.tick();
    }
    // The newest run of the archive, as the station handed it over.
    RunRecord latest() {
        const std::vector<RunRecord> runs = m_archive->runs().runs;
        EXPECT_FALSE(runs.empty());
        if (runs.empty())
            return {};
        EXPECT_EQ(runs[0], station.station->lastRecord());
        return runs[0];
    }
    // The one run the archive holds, checked against what the station handed over.
    RunRecord recorded() {
        const std::vector<RunRecord> runs = m_archive->runs().runs;
        EXPECT_EQ(runs.size(), 1u);
        if (runs.empty())
            return {};
        EXPECT_EQ(runs[0], station.station->lastRecord());
        return runs[0];
    }

private:
    static std::string archiveIn(const TempDir& dir) {
        return runrecords::ArchivePath(dir.path().string());
    }
    TempDir m_home;
    std::unique_ptr<runrecords::RunArchive> m_archive;

public:
    SimulatedStation station;
};

TEST(RunRecording, AProgramRunOfTheWindowRecordsWhatItDid) {
    RecordedStation recorded;
    recorded.openSample();
    ASSERT_TRUE(recorded.station.window().program.enabled);
    recorded.station.station->program();
    ASSERT_EQ(recorded.station.window().status.text, "Success");

    const RunRecord run = recorded.recorded();
    EXPECT_TRUE(std::regex_match(run.runId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                       "[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << run.runId;
    EXPECT_EQ(run.station, HostName());
    EXPECT_EQ(run.port, "COM1");
    EXPECT_EQ(run.device, "/dev/ttyS0"); // no [Ports] entry
    EXPECT_EQ(run.operatorLogin, "operator1");
    EXPECT_TRUE(std::regex_match(run.startedUtc, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_LE(run.startedUtc, run.endedUtc);
    EXPECT_GT(run.durationMs, 1000); // the transfer's pauses on the virtual clock
    EXPECT_EQ(run.filePath, recorded.station.home.file("unit 7.rvd"));
    EXPECT_EQ(run.fileName, "unit 7.rvd");
    EXPECT_EQ(run.fileSha256, Sha256Hex(SampleBytes()));
    EXPECT_TRUE(run.checksumXor.has_value());
    EXPECT_TRUE(run.checksumSum.has_value());
    EXPECT_EQ(run.boxFamily, "Fenra");
    EXPECT_EQ(run.boxType, recorded.station.station->box().typeName);
    EXPECT_EQ(run.controllerVersion, "3.29.1");
    EXPECT_EQ(run.serialNumber, std::to_string(kSerial));
    EXPECT_EQ(run.orderNumber, std::to_string(kOrder));
    EXPECT_EQ(run.lotNumber, "4711");
    EXPECT_EQ(run.productName, "Widget");
    EXPECT_EQ(run.kind, "Program");
    EXPECT_FALSE(run.unattended);
    EXPECT_EQ(run.runOption, "Program");
    EXPECT_EQ(run.linkTiming, "Spec");
    EXPECT_TRUE(run.verificationRan);
    EXPECT_EQ(run.result, "Success");
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.resultText, "PROGRAM + VERIFY SUCCESSFUL");
    EXPECT_EQ(run.stoppedBy, "");
    EXPECT_EQ(run.retries, 0);
    EXPECT_EQ(run.commErrors, 0);
    EXPECT_FALSE(run.verifyAddress.has_value());
}

// The record keeps the checksums the window shows beside the file, for every
// box kind: not those of the image after the run stamped its info block.
class RecordedChecksums : public ::testing::TestWithParam<sim::SampleFile> {};

TEST_P(RecordedChecksums, AreTheWindows) {
    const sim::SampleFile& sample = GetParam();
    RecordedStation recorded(SimulatedStation::normal(), SimBox(sample.type, 1, 40));
    SimulatedStation& station = recorded.station;
    station.station->load("");
    station.tick(); // the box is identified before the file is opened
    WriteFileBytes(station.home.file(sample.fileName),
                   std::string(sample.bytes.begin(), sample.bytes.end()));
    station.fileChooser.answers.push_back(station.home.file(sample.fileName));
    station.station->fileOpen();
    station.tick();
    ASSERT_TRUE(station.window().program.enabled);
    station.station->program();
    ASSERT_EQ(station.window().status.text, "Success");

    const RunRecord run = recorded.recorded();
    ASSERT_TRUE(run.checksumXor && run.checksumSum);
    EXPECT_EQ(std::to_string(*run.checksumXor), station.window().checksum1);
    EXPECT_EQ(std::to_string(*run.checksumSum), station.window().checksum2);
}

INSTANTIATE_TEST_SUITE_P(RunRecording, RecordedChecksums, ::testing::ValuesIn(sim::SampleFiles()),
                         [](const ::testing::TestParamInfo<sim::SampleFile>& info) {
                             std::string name;
                             for (char c : info.param.fileName)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// A file name that is not UTF-8 (a Latin-1 "ü"; the tests run in the C
// locale) is recorded as valid text, its stray byte shown, so that the plant
// database and the exports take it.
TEST(RunRecording, AFileNameThatIsNotUtf8IsRecordedAsValidText) {
    RecordedStation recorded;
    recorded.openSample("Pr\xfc"
                        "fung.rvd");
    recorded.station.station->program();
    ASSERT_EQ(recorded.station.window().status.text, "Success");
    const RunRecord run = recorded.recorded();
    EXPECT_EQ(run.fileName, "Pr\\xFCfung.rvd");
    EXPECT_EQ(run.filePath, recorded.station.home.file("Pr\\xFCfung.rvd"));
    EXPECT_EQ(run.fileSha256, Sha256Hex(SampleBytes())) << "the file itself was read";
}

TEST(RunRecording, TheLinkTimingOfTheStationIsRecorded) {
    StartupConfig fast = WithLots();
    fast.linkTiming = LinkTiming::Fast;
    RecordedStation recorded(fast);
    recorded.openSample();
    recorded.station.station->program();
    ASSERT_EQ(recorded.station.window().status.text, "Success");
    EXPECT_EQ(recorded.recorded().linkTiming, "Fast");
}

TEST(RunRecording, AFailedVerificationRecordsTheAddressAndBothBytes) {
    RecordedStation recorded;
    recorded.openSample();
    recorded.station.station->program(); // a good run: the box now holds the file
    sim::BoxModel& box = recorded.station.box();
    int written = -1;
    for (int address = 100; address < 900 && written < 0; ++address)
        if (box.eepromByte(address) != 0xFF &&
            CheckOfAddress(address, tavrinel::BoxFamily::Fenra, false, ParameterImage{}) ==
                RecordCheck::Compared)
            written = address;
    ASSERT_GE(written, 0) << "the sample writes nothing that is compared";
    const std::uint8_t fileByte = box.eepromByte(written);
    sim::FaultSettings faults;
    faults.stuckAddresses = {written};
    box.setFaults(faults);

    recorded.station.tick();
    ASSERT_TRUE(recorded.station.window().program.enabled);
    recorded.station.station->program();
    const RunRecord run = recorded.latest();
    EXPECT_EQ(run.result, "VerifyFailed");
    EXPECT_FALSE(run.succeeded);
    EXPECT_TRUE(run.verificationRan);
    ASSERT_TRUE(run.verifyAddress.has_value());
    EXPECT_LE(*run.verifyAddress, written); // the record that holds the address
    EXPECT_GE(*run.verifyAddress + 2, written);
    // The file's byte was expected; the box kept the erased one of its reset.
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", fileByte);
    EXPECT_NE(run.verifyExpected.find(expected), std::string::npos) << run.verifyExpected;
    EXPECT_NE(run.verifyRead.find("FF"), std::string::npos) << run.verifyRead;
    EXPECT_NE(run.verifyExpected, run.verifyRead);
}

struct UnattendedCase {
    std::string name;
    std::string commandLine; // FILE stands for the sample's path
    std::string result;
    bool succeeded;
    std::string resultText;
};

class UnattendedRecording : public ::testing::TestWithParam<UnattendedCase> {};

TEST_P(UnattendedRecording, EveryEndIsRecordedWithTheResultLinesText) {
    RecordedStation recorded(SimulatedStation::normal());
    const std::vector<std::uint8_t> bytes = SampleBytes();
    const std::string path = recorded.station.home.file("unit.rvd");
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
    std::string commandLine = GetParam().commandLine;
    if (const std::size_t at = commandLine.find("FILE"); at != std::string::npos)
        commandLine.replace(at, 4, path);
    recorded.station.station->load(commandLine);
    ASSERT_EQ(recorded.station.process.exitCodes.size(), 1u);

    const RunRecord run = recorded.recorded();
    EXPECT_TRUE(run.unattended);
    EXPECT_EQ(run.kind, "Program");
    EXPECT_EQ(run.result, GetParam().result);
    EXPECT_EQ(run.succeeded, GetParam().succeeded);
    EXPECT_EQ(run.resultText, GetParam().resultText);
}

INSTANTIATE_TEST_SUITE_P(
    RunRecording, UnattendedRecording,
    ::testing::Values(
        UnattendedCase{"Programmed", "/p:FILE /c:1 /v:0", "Success", true, "Success"},
        UnattendedCase{"MissingFile", "/p:/nowhere/unit.rvd /c:1", "FileRefused", false,
                       "File doesn't exist"},
        UnattendedCase{"NoPort", "/p:FILE", "InterfaceNotUsable", false, "No interface selected"},
        UnattendedCase{"BadSyntax", "/p", "CommandLineError", false, "Wrong input syntax"}),
    kCaseNameOfRow);

TEST(RunRecording, FailedAttemptsCountAsRetriesAndCommunicationErrors) {
    RecordedStation recorded;
    recorded.openSample();
    // The line loses two EEPROM writes well into the transfer (the reset
    // before it has only a few); each is sent again.
    int writes = 0;
    recorded.station.line.arm({}, {}, {}, [&writes](const Bytes& frame) {
        const bool write = frame.size() > 1 && frame[0] >= command::kWrite1 &&
                           frame[0] <= command::kWrite3 && frame[1] < 0x80;
        if (!write)
            return false;
        ++writes;
        return writes == 12 || writes == 16;
    });
    recorded.station.station->program();
    const RunRecord run = recorded.recorded();
    EXPECT_EQ(run.result, "Success") << run.resultText;
    EXPECT_EQ(run.retries, 2);
    EXPECT_GE(run.commErrors, 2);
}

// A damaged archive found when the station starts is moved aside and the
// operator told at once, not only after the first run.
TEST(RunRecording, ADamagedArchiveIsAnnouncedWhenTheStationStarts) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    WriteFileBytes(path, std::string(8192, 'x'));
    runrecords::StationRecorder recorder(path, nullptr);
    SimulatedStation station(SimulatedStation::normal(), FenraBox(), &recorder);
    station.station->load("");
    ASSERT_EQ(station.person.texts().size(), 1u);
    EXPECT_NE(station.person.texts()[0].find("were damaged"), std::string::npos)
        << station.person.texts()[0];
    EXPECT_EQ(recorder.takeNotice(), "") << "told once";
}

// Something that keeps a run's record out of the archive, and the archive
// the station records into, made once the obstacle stands.
struct Obstacle {
    std::shared_ptr<void> hold; // lives as long as the run
    std::unique_ptr<runrecords::RunArchive> archive;
    std::string skip; // why this machine cannot set it up; "" when it can
};

// The archive with a run of an earlier day, closed again.
void ArchiveWithARun(const std::string& path) {
    RunRecord earlier;
    earlier.runId = "earlier";
    ASSERT_TRUE(runrecords::RunArchive(path).record(earlier).kept);
}

Obstacle HeldByAnotherProcess(const std::string& programDirectory) {
    const std::string path = runrecords::ArchivePath(programDirectory);
    ArchiveWithARun(path);
    sqlite3* other = nullptr;
    sqlite3_open(path.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    Obstacle obstacle;
    obstacle.hold = std::shared_ptr<sqlite3>(other, [](sqlite3* db) { sqlite3_close(db); });
    obstacle.archive = std::make_unique<runrecords::RunArchive>(path);
    obstacle.archive->setBusyTimeout(std::chrono::milliseconds(100));
    return obstacle;
}

// A small file system of its own over the program directory, full but for
// the room result.txt keeps for its next line.
Obstacle FullDiskButResultFile(const std::string& programDirectory) {
    Obstacle obstacle;
    if (geteuid() != 0) {
        obstacle.skip = "mounting a small file system needs root";
        return obstacle;
    }
    if (mount("tmpfs", programDirectory.c_str(), "tmpfs", 0, "size=1m") != 0) {
        obstacle.skip = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return obstacle;
    }
    obstacle.hold = std::shared_ptr<void>(
        nullptr, [programDirectory](void*) { umount2(programDirectory.c_str(), MNT_DETACH); });
    const std::string path = runrecords::ArchivePath(programDirectory);
    ArchiveWithARun(path);
    const int result =
        open(ResultFilePath(programDirectory).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(fallocate(result, FALLOC_FL_KEEP_SIZE, 0, 65536), 0) << std::strerror(errno);
    close(result);
    const int filler =
        open((programDirectory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    obstacle.archive = std::make_unique<runrecords::RunArchive>(path);
    return obstacle;
}

struct LostRecordCase {
    std::string name;
    std::function<Obstacle(const std::string& programDirectory)> setUp;
    std::string cause; // in the message
};

class LostRecord : public ::testing::TestWithParam<LostRecordCase> {};

// Hands the records to the archive of the obstacle, which comes after the station.
class LaterArchive : public RunRecorder {
public:
    Result record(const RunRecord& run) override {
        return archive ? archive->record(run) : Result{};
    }
    runrecords::RunArchive* archive = nullptr;
};

// A box programmed well whose run cannot be recorded ends as a run whose
// result line cannot be written: result.txt says what the run did, the exit
// code says that its record is missing, and standard error why.
TEST_P(LostRecord, EndsTheUnattendedRunWithExitCode100AndTheMessage) {
    TempDir files;
    const std::vector<std::uint8_t> bytes = SampleBytes();
    WriteFileBytes(files.file("unit.rvd"), std::string(bytes.begin(), bytes.end()));
    LaterArchive recorder;
    SimulatedStation station(SimulatedStation::normal(), FenraBox(), &recorder);
    Obstacle obstacle = GetParam().setUp(station.home.path().string());
    if (!obstacle.skip.empty())
        GTEST_SKIP() << obstacle.skip;
    recorder.archive = obstacle.archive.get();

    station.station->load("/p:" + files.file("unit.rvd") + " /c:1 /v:0");

    EXPECT_EQ(station.process.exitCodes, std::vector<int>{kExitFailure});
    const std::string lines = ReadFileBytes(ResultFilePath(station.home.path().string()));
    EXPECT_TRUE(lines.ends_with("; Success\r\n")) << lines;
    const std::string said = station.errors.str();
    EXPECT_NE(said.find("The run was not recorded"), std::string::npos) << said;
    EXPECT_NE(said.find(GetParam().cause), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(RunRecording, LostRecord,
                         ::testing::Values(LostRecordCase{"ArchiveHeldByAnotherProcess",
                                                          HeldByAnotherProcess,
                                                          "database is locked"},
                                           LostRecordCase{"DiskFullButForResultTxt",
                                                          FullDiskButResultFile, "disk is full"}),
                         kCaseNameOfRow);

TEST(FileDigest, IsTheSha256OfTheBytes) {
    const std::string abc = "abc";
    EXPECT_EQ(Sha256Hex(std::vector<std::uint8_t>(abc.begin(), abc.end())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace tavrinel::testing
