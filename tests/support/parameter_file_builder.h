#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavrinel::testing {

// Builds the bytes of a parameter file: a magic, then records, then an
// optional end record or compatibility trailer. Nothing is checked, so tests
// can also build damaged files.
class ParameterFileBuilder {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit ParameterFileBuilder(const std::string& magic = "Plowmer-File");

    // A data record; its type is the number of data bytes.
    ParameterFileBuilder& record(int address, std::initializer_list<std::uint8_t> data);
    // A record with any type byte and exactly the data given.
    ParameterFileBuilder& rawRecord(std::uint8_t type, std::uint8_t high, std::uint8_t low,
                                    std::initializer_list<std::uint8_t> data = {});
    // The five-byte end record 02 80 00 15 0F.
    ParameterFileBuilder& endRecord();
    // The nine-byte trailer 02 80 00 00 15 0F B0 B1 B2.
    ParameterFileBuilder& trailer(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
    // Any further bytes.
    ParameterFileBuilder& raw(std::initializer_list<std::uint8_t> bytes);

    const Bytes& bytes() const { return m_bytes; }
    std::string text() const { return {m_bytes.begin(), m_bytes.end()}; }
    // Writes the file and returns its path.
    std::string writeTo(const std::string& path) const;

private:
    Bytes m_bytes;
};

inline ParameterFileBuilder PlowmerFile() {
    return ParameterFileBuilder("Plowmer-File");
}
inline ParameterFileBuilder KemtraxFile() {
    return ParameterFileBuilder("Kemtrax-File");
}

} // namespace tavrinel::testing
