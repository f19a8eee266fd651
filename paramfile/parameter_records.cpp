/*
 * Splits a whole parameter file into records, front to back, and stops at the first record whose
 * address high byte is the end marker or wherever the bytes run out.
 */
#include "paramfile/parameter_records.h"

#include "paramfile/parameter_file_format.h"

namespace tavrinel {

ParameterRecordList ReadRecordList(std::span<const std::uint8_t> file) {
    ParameterRecordList list;
    RecordBytes bytes(file);
    for (;;) {
        ParameterRecord record;
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        // Running out of bytes inside any record returns the list with complete still false and
        // drops the partial record, which is how a cut-short file is told apart.
        if (!bytes.take(record.type) || !bytes.take(high) || !bytes.take(low))
            return list;
        // For example, high 0x01 and low 0x2C give address 300.
        record.address = high * 256 + low;
        for (int i = 0; i < record.dataCount(); ++i)
            if (!bytes.take(record.data[static_cast<std::size_t>(i)]))
                return list;
        // The end record's data bytes are taken before this test, so it only counts as complete
        // when they are present.
        if (high == kEndRecordHighByte) {
            list.endRecord = record;
            list.complete = true;
            return list;
        }
        list.records.push_back(record);
    }
}

} // namespace tavrinel
