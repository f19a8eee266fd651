#pragma once

#include "paramfile/parameter_image.h"

#include <string>

namespace tavrinel {

// The benchmarks' parameter file: a two-byte record at every even address
// from 10 over the EEPROM outside the info block (about a thousand), then
// the end record. `records` takes their number.
inline std::string FullSizeParameterFile(int* records = nullptr) {
    std::string bytes = "Plowmer-File";
    int count = 0;
    for (int address = 10; address + 1 < 2048; address += 2) {
        if (address >= kInfoBlockAddress && address < 1024)
            continue;
        const char record[] = {2, static_cast<char>(address >> 8),
                               static_cast<char>(address & 0xFF), static_cast<char>(address * 7),
                               static_cast<char>(address * 13)};
        bytes.append(record, sizeof record);
        ++count;
    }
    bytes.append("\x02\x80\x00\x15\x0F", 5);
    if (records)
        *records = count;
    return bytes;
}

} // namespace tavrinel
