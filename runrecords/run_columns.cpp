/*
 * Describes the run table's columns, each tied to one RunRecord member: its SQL name, its type
 * tag, the schema version it first appears in, and a getter and setter that convert between the
 * member and a ColumnValue. The constexpr table kColumns holds them in one fixed order. RunColumns
 * exposes the table, and ColumnList turns it into the comma-separated name list used in SQL, so
 * both follow the same order.
 */
#include "runrecords/run_columns.h"

#include <array>
#include <optional>

namespace tavrinel::runrecords {

namespace {

template <auto Member>
ColumnValue GetText(const RunRecord& run) {
    return run.*Member;
}
// A value that is not text, such as null or an integer, reads back as an empty string rather than
// failing.
template <auto Member>
void SetText(RunRecord& run, const ColumnValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    run.*Member = text ? *text : std::string();
}

template <auto Member>
ColumnValue GetInteger(const RunRecord& run) {
    return static_cast<std::int64_t>(run.*Member);
}
// Anything but an integer, including null, is read as 0.
template <auto Member>
void SetInteger(RunRecord& run, const ColumnValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    run.*Member = number ? *number : 0;
}

// An empty optional is stored as SQL null, and on reading anything that is not an integer becomes
// an empty optional again.
template <auto Member>
ColumnValue GetOptionalInteger(const RunRecord& run) {
    const std::optional<int>& number = run.*Member;
    if (!number)
        return std::monostate{};
    return static_cast<std::int64_t>(*number);
}
template <auto Member>
void SetOptionalInteger(RunRecord& run, const ColumnValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    run.*Member = number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}

template <auto Member>
ColumnValue GetBoolean(const RunRecord& run) {
    return run.*Member;
}
// Accepts a bool or an integer, so a column stored as 0 or 1 reads back correctly: 2 gives true,
// while text or null gives false.
template <auto Member>
void SetBoolean(RunRecord& run, const ColumnValue& value) {
    if (const auto* flag = std::get_if<bool>(&value))
        run.*Member = *flag;
    else if (const auto* number = std::get_if<std::int64_t>(&value))
        run.*Member = *number != 0;
    else
        run.*Member = false;
}

// A since of 1 means the column exists from the first schema version; link_timing passes 2.
template <auto Member>
constexpr RunColumn Text(const char* name, int since = 1) {
    return {name, ColumnType::Text, since, &GetText<Member>, &SetText<Member>};
}
// Timestamps use the text accessors and differ from Text only in their type tag.
template <auto Member>
constexpr RunColumn Timestamp(const char* name) {
    return {name, ColumnType::Timestamp, 1, &GetText<Member>, &SetText<Member>};
}
template <auto Member>
constexpr RunColumn Integer(const char* name) {
    return {name, ColumnType::Integer, 1, &GetInteger<Member>, &SetInteger<Member>};
}
template <auto Member>
constexpr RunColumn OptionalInteger(const char* name) {
    return {name, ColumnType::Integer, 1, &GetOptionalInteger<Member>, &SetOptionalInteger<Member>};
}
template <auto Member>
constexpr RunColumn Boolean(const char* name) {
    return {name, ColumnType::Boolean, 1, &GetBoolean<Member>, &SetBoolean<Member>};
}

using R = RunRecord;
// Order matters: the archive's INSERT pairs ColumnList() with RunColumns().size() + 1
// placeholders, so bound values must follow this sequence.
constexpr std::array kColumns = {
    Text<&R::runId>("run_id"),
    Text<&R::station>("station"),
    Text<&R::port>("port"),
    Text<&R::device>("device"),
    Text<&R::operatorLogin>("operator_login"),
    Timestamp<&R::startedUtc>("started_utc"),
    Timestamp<&R::endedUtc>("ended_utc"),
    Text<&R::startedLocal>("started_local"),
    Integer<&R::durationMs>("duration_ms"),
    Text<&R::filePath>("file_path"),
    Text<&R::fileName>("file_name"),
    Text<&R::fileSha256>("file_sha256"),
    OptionalInteger<&R::checksumXor>("checksum_xor"),
    OptionalInteger<&R::checksumSum>("checksum_sum"),
    Text<&R::boxFamily>("box_family"),
    Text<&R::boxType>("box_type"),
    Text<&R::controllerVersion>("controller_version"),
    Text<&R::serialNumber>("serial_number"),
    Text<&R::orderNumber>("order_number"),
    Text<&R::lotNumber>("lot_number"),
    Text<&R::productName>("product_name"),
    Text<&R::kind>("kind"),
    Boolean<&R::unattended>("unattended"),
    Text<&R::runOption>("run_option"),
    // The link timing became a setting of the station with schema 2.
    Text<&R::linkTiming>("link_timing", 2),
    Boolean<&R::verificationRan>("verification_ran"),
    Text<&R::result>("result"),
    Boolean<&R::succeeded>("succeeded"),
    Text<&R::resultText>("result_text"),
    Text<&R::stoppedBy>("stopped_by"),
    Integer<&R::retries>("retries"),
    Integer<&R::commErrors>("comm_errors"),
    OptionalInteger<&R::verifyAddress>("verify_address"),
    Text<&R::verifyExpected>("verify_expected"),
    Text<&R::verifyRead>("verify_read"),
};

} // namespace

std::span<const RunColumn> RunColumns() {
    return kColumns;
}

// The separator goes only before a later name, so three columns give "run_id, station, port" with
// no trailing comma.
std::string ColumnList() {
    std::string list;
    for (const RunColumn& column : kColumns) {
        if (!list.empty())
            list += ", ";
        list += column.name;
    }
    return list;
}

} // namespace tavrinel::runrecords
