/*
 * Builds one small parameter file per box kind in memory and writes them to disk. Build lays out a
 * 12-byte magic, then each Record as a length byte, a big-endian address and the data, then one of
 * two fixed endings. SampleFiles rebuilds the whole list on every call, and SampleFileFor and
 * WriteSampleFiles both read from it.
 */
#include "sim/sample_files.h"

#include <fstream>
#include <initializer_list>

namespace tavrinel::sim {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One record of a sample: where its bytes go and the bytes themselves.
struct Record {
    int address;
    std::initializer_list<std::uint8_t> data; // its length is the record type
};

// Chooses which fixed byte sequence closes the file.
enum class Ending { EndRecord, Trailer };

// Addresses 80, 100, 200, 512, 768 and 1280 lie outside every range the
// programming treats specially: the parameter-info block (968..1023), the
// reset's kept bytes and markers (60, 62, 64, 92), 1024..1279, the test
// values and the low bytes the verification skips on any box kind.
Bytes Build(const char* magic, std::initializer_list<Record> records, Ending ending) {
    // Copies exactly 12 characters, so the magic's terminating NUL is not part of the file; both
    // magics used here are 12 characters long.
    Bytes bytes(magic, magic + 12);
    // Example: {100, {0x21, 0x22}} becomes 02 00 64 21 22, and address 1280 becomes the address
    // bytes 05 00.
    for (const Record& record : records) {
        bytes.push_back(static_cast<std::uint8_t>(record.data.size()));
        bytes.push_back(static_cast<std::uint8_t>(record.address >> 8));
        bytes.push_back(static_cast<std::uint8_t>(record.address & 0xFF));
        bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    }
    // The end record is 5 bytes; the trailer is 9 bytes.
    if (ending == Ending::EndRecord)
        bytes.insert(bytes.end(), {0x02, 0x80, 0x00, 0x15, 0x0F});
    else // B0 = B1 = B2 = 0: no requirement on the controller version
        bytes.insert(bytes.end(), {0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, 0x00, 0x00, 0x00});
    return bytes;
}

} // namespace

// Each sample leaves out some of the six addresses, so the four files differ in content as well as
// in magic and ending.
std::vector<SampleFile> SampleFiles() {
    return {
        {"sample-fenras.rvd", BoxType::FenraSFenraB,
         Build("Plowmer-File",
               {{80, {0x11}},
                {100, {0x21, 0x22}},
                {200, {0x31, 0x32, 0x33}},
                {512, {0x41, 0x42}},
                {768, {0x51}},
                {1280, {0x61, 0x62, 0x63}}},
               Ending::Trailer)},
        {"sample-fenrak.kpt", BoxType::FenraK,
         Build("Plowmer-File",
               {{80, {0x12}},
                {100, {0x23, 0x24}},
                {200, {0x34, 0x35, 0x36}},
                {512, {0x45, 0x46}},
                {1280, {0x67, 0x68, 0x69}}},
               Ending::EndRecord)},
        {"sample-fenrasp-olvin.wzo", BoxType::FenraSPOlvin,
         Build("Plowmer-File",
               {{80, {0x13}},
                {100, {0x25, 0x26}},
                {200, {0x37, 0x38, 0x39}},
                {768, {0x57}},
                {1280, {0x6A, 0x6B, 0x6C}}},
               Ending::Trailer)},
        {"sample-tms-tmb.hxq", BoxType::TmsTmb,
         Build("Kemtrax-File",
               {{80, {0x14}},
                {100, {0x27, 0x28}},
                {200, {0x3A, 0x3B, 0x3C}},
                {512, {0x4D, 0x4E}},
                {768, {0x5F}}},
               Ending::EndRecord)},
    };
}

// The loop runs over a temporary vector, which lives until the loop ends, and the match is
// returned as a copy.
SampleFile SampleFileFor(BoxType type) {
    for (SampleFile& sample : SampleFiles())
        if (sample.type == type)
            return sample;
    // A box kind with no sample falls back to the first entry, the .rvd file; this call builds the
    // list a second time.
    return SampleFiles().front();
}

// Stops at the first file that fails, so the files written before it stay on disk.
bool WriteSampleFiles(const std::string& directory, std::string& error) {
    for (const SampleFile& sample : SampleFiles()) {
        const std::string path = directory + "/" + sample.fileName;
        // Truncation replaces an older sample of the same name instead of appending to it.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(sample.bytes.data()),
                   static_cast<std::streamsize>(sample.bytes.size()));
        file.close();
        // Checked after close, so a failure to open, write or flush all end up here with the same
        // message.
        if (!file) {
            error = path;
            return false;
        }
    }
    return true;
}

} // namespace tavrinel::sim
