/*
 * Appends bytes to one growing vector, starting with the magic, and returns the builder from each
 * call so calls chain; writeTo stores the finished bytes in a file.
 */
#include "tests/support/parameter_file_builder.h"

#include "tests/support/temp_dir.h"

namespace tavrinel::testing {

ParameterFileBuilder::ParameterFileBuilder(const std::string& magic)
    : m_bytes(magic.begin(), magic.end()) {}

ParameterFileBuilder& ParameterFileBuilder::record(int address,
                                                   std::initializer_list<std::uint8_t> data) {
    // Layout: a length byte, the address high byte, then low byte, then the data; record(0x1234,
    // {0xAA, 0xBB}) appends 02 12 34 AA BB. Only the low 8 bits of the size are kept.
    m_bytes.push_back(static_cast<std::uint8_t>(data.size()));
    m_bytes.push_back(static_cast<std::uint8_t>(address >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(address & 0xFF));
    m_bytes.insert(m_bytes.end(), data);
    return *this;
}

ParameterFileBuilder& ParameterFileBuilder::rawRecord(std::uint8_t type, std::uint8_t high,
                                                      std::uint8_t low,
                                                      std::initializer_list<std::uint8_t> data) {
    // No length is computed here, so the type byte may disagree with the number of data bytes.
    m_bytes.insert(m_bytes.end(), {type, high, low});
    m_bytes.insert(m_bytes.end(), data);
    return *this;
}

ParameterFileBuilder& ParameterFileBuilder::endRecord() {
    return raw({0x02, 0x80, 0x00, 0x15, 0x0F});
}

ParameterFileBuilder& ParameterFileBuilder::trailer(std::uint8_t b0, std::uint8_t b1,
                                                    std::uint8_t b2) {
    return raw({0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, b0, b1, b2});
}

ParameterFileBuilder& ParameterFileBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes);
    return *this;
}

std::string ParameterFileBuilder::writeTo(const std::string& path) const {
    // text() carries the bytes unchanged into a string.
    WriteFileBytes(path, text());
    return path;
}

} // namespace tavrinel::testing
