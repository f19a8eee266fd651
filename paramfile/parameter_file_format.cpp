#include "paramfile/parameter_file_format.h"

#include "paramfile/file_bytes.h"

#include <algorithm>

namespace tavrinel {

bool HasMagic(std::span<const std::uint8_t> file, std::string_view magic) {
    if (file.size() < magic.size())
        return false;
    return std::equal(
        magic.begin(), magic.end(), file.begin(),
        [](char expected, std::uint8_t got) { return static_cast<std::uint8_t>(expected) == got; });
}

std::int32_t ParseParameterRecords(std::span<const std::uint8_t> file, ParameterImage& image) {
    image.fill(0);
    // Larger spans never come from a file; refusing them keeps the counters
    // below far from overflowing.
    if (file.size() > kMaxParameterFileBytes)
        return 0;

    const auto length = static_cast<std::int64_t>(file.size());
    RecordBytes bytes(file);
    std::int32_t consumed = 0;
    std::int32_t loaded = 0;

    while (consumed < length - kRecordBoundReserve) {
        std::uint8_t type = 0;
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (!bytes.take(type) || !bytes.take(high))
            break;
        if (high == kEndRecordHighByte)
            break;
        if (!bytes.take(low))
            break;
        // Other types carry no data and do not count toward the bound; the
        // next record is read right after the address.
        if (type < 1 || type > 3)
            continue;
        std::uint8_t data[3] = {};
        bool whole = true;
        for (int i = 0; i < type && whole; ++i)
            whole = bytes.take(data[i]);
        // A record cut off by the end of the file is not applied in part.
        if (!whole)
            break;

        const int address = high * 256 + low;
        // A record reaching beyond address 2048 (every high byte above 0x08
        // does, 0x81..0xFF included) has no place in the image: it is ignored
        // whole, but its bytes count toward the bound like any record of its
        // type so the records after it are read exactly as before.
        if (address + type - 1 <= kLastImageAddress) {
            std::copy_n(data, type, image.begin() + address);
            loaded += type;
        }
        consumed += 3 + type;
    }
    return loaded;
}

std::string DamagedFileMessage(const std::string& path) {
    return "File <<" + path + ">> is damaged: its records do not end with an end record !";
}

std::string FileEnding(const std::string& path) {
    return path.size() < 4 ? path : path.substr(path.size() - 4);
}

ExpectedFormat ExpectedFormatOf(const std::string& path) {
    const std::string ending = FileEnding(path);
    if (ending == ".rvd")
        return {kPlowmerMagic, "Not a valid file format (.rvd)"};
    if (ending == ".kpt")
        return {kPlowmerMagic, "Not a valid file format (.kpt)"};
    if (ending == ".wzo")
        return {kPlowmerMagic, "Not a valid file format (.wzo)"};
    return {kKemtraxMagic, "Not a valid file format (.hxq)"};
}

std::optional<std::string> BoxTypeMismatch(const std::string& path, const BoxIdentity& box) {
    constexpr const char* kMismatch = "File doesn't match to control box type";
    const std::string ending = FileEnding(path);
    if (!box.isFenra()) {
        if (ending != ".hxq")
            return kMismatch;
        if (box.typeCode != BoxType::TmsTmb)
            return "File doesn't match to control box type (.hxq is for TMS-TMB)";
        return std::nullopt;
    }

    struct FenraFile {
        const char* ending;
        BoxType typeCode;
        const char* message;
    };
    static constexpr FenraFile kFenraFiles[] = {
        {".rvd", BoxType::FenraSFenraB,
         "File doesn't match to control box type (.rvd is for Fenra-S or Fenra-B)"},
        {".kpt", BoxType::FenraK, "File doesn't match to control box type (.kpt is for Fenra-K)"},
        {".wzo", BoxType::FenraSPOlvin,
         "File doesn't match to control box type (.wzo is for FenraSP-Olvin)"},
    };
    for (const FenraFile& kind : kFenraFiles) {
        if (ending != kind.ending)
            continue;
        if (box.typeCode != kind.typeCode)
            return kind.message;
        return std::nullopt;
    }
    return kMismatch;
}

} // namespace tavrinel
