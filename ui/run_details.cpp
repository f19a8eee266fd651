/*
 * Turns one RunRecord into an HTML fragment for a details view. It starts with a large headline of
 * the result words, green on success and red otherwise, and an optional bold red failure line.
 * Titled sections of label and value rows follow. Section() drops each row with an empty value and
 * drops any section left with no rows, so unset record fields do not appear. All record text is
 * HTML-escaped before it goes into the markup.
 */
#include "ui/run_details.h"

#include "records/run_result_text.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace tavrinel {

namespace {

using Field = std::pair<const char*, QString>;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Number(std::int64_t value) {
    return QString::number(value);
}

// An unset value gives an empty string, which Section() treats as absent. A value that is set to 0
// still shows as "0".
QString Optional(const std::optional<int>& value) {
    return value ? QString::number(*value) : QString();
}

QString Section(const char* title, const std::vector<Field>& fields) {
    QString rows;
    for (const auto& [label, value] : fields) {
        if (value.isEmpty())
            continue;
        // Each value is escaped before its newlines become <br>, so those line breaks are the only
        // markup a value can add. Labels are inserted without escaping.
        rows += QStringLiteral("<tr><td style='color:#555; padding-right:10px'>%1</td>"
                               "<td>%2</td></tr>")
                    .arg(QString::fromLatin1(label),
                         value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
    // A section with no rows left gets no heading either.
    if (rows.isEmpty())
        return {};
    return QStringLiteral("<p style='margin-top:10px; margin-bottom:2px'><b>%1</b></p>"
                          "<table cellspacing='0' cellpadding='1'>%2</table>")
        .arg(QString::fromLatin1(title), rows);
}

QString AddressText(int address) {
    char text[32];
    // Prints the address in hex with an &H prefix, then in decimal, so 255 gives "&HFF (255)".
    // Section() escapes it later, so the ampersand shows as typed.
    std::snprintf(text, sizeof text, "&H%X (%d)", address, address);
    return QString::fromLatin1(text);
}

} // namespace

QString RunDetailsHtml(const RunRecord& run) {
    const QString color = run.succeeded ? QStringLiteral("#1a8a1a") : QStringLiteral("#c80000");
    QString html = QStringLiteral("<p style='font-size:x-large; font-weight:bold; color:%1; "
                                  "margin-bottom:4px'>%2</p>")
                       .arg(color, Text(RunResultWords(run)).toHtmlEscaped());
    // The failure line appears whenever RunFailureText returns non-empty text, whatever
    // run.succeeded says.
    if (const std::string why = RunFailureText(run); !why.empty())
        html += QStringLiteral("<p style='font-weight:bold; color:#c80000; margin-top:0'>%1</p>")
                    .arg(Text(why).toHtmlEscaped());

    // Cycle time, Started by, Read back, Retries and Comm. errors always produce text, so this
    // section always appears even when every string field is empty. Cycle time turns milliseconds
    // into seconds with one decimal, so 1234 ms gives "1.2 s".
    html += Section(
        "Run",
        {
            {"Started", Text(run.startedLocal)},
            {"Started (UTC)", Text(run.startedUtc)},
            {"Ended (UTC)", Text(run.endedUtc)},
            {"Cycle time", QString::number(static_cast<double>(run.durationMs) / 1000.0, 'f', 1) +
                               QStringLiteral(" s")},
            {"Kind", Text(run.kind)},
            {"Started by", run.unattended ? QStringLiteral("a line controller (unattended)")
                                          : QStringLiteral("the operator in the window")},
            {"Option", Text(run.runOption)},
            {"Link timing", Text(run.linkTiming)},
            {"Read back", run.verificationRan ? QStringLiteral("yes") : QStringLiteral("no")},
            {"Result (exports)", Text(run.result)},
            {"Result text", Text(run.resultText)},
            {"Stopped by", Text(run.stoppedBy)},
            {"Retries", Number(run.retries)},
            {"Comm. errors", Number(run.commErrors)},
        });
    // This section depends on whether an address was recorded, not on verificationRan. An address
    // of 0 still counts as recorded.
    if (run.verifyAddress)
        html += Section("Verification", {
                                            {"Address", AddressText(*run.verifyAddress)},
                                            {"Expected", Text(run.verifyExpected)},
                                            {"Read", Text(run.verifyRead)},
                                        });
    html += Section("Box", {
                               {"Type", Text(run.boxType)},
                               {"Family", Text(run.boxFamily)},
                               {"Controller", Text(run.controllerVersion)},
                               {"Serial number", Text(run.serialNumber)},
                               {"Order number", Text(run.orderNumber)},
                           });
    // The checksums are optional ints, so a file without them loses only those two rows.
    html += Section("File", {
                                {"Name", Text(run.fileName)},
                                {"Path", Text(run.filePath)},
                                {"XOR checksum", Optional(run.checksumXor)},
                                {"Addition checksum", Optional(run.checksumSum)},
                                {"SHA-256", Text(run.fileSha256)},
                            });
    html += Section("Lot", {
                               {"Lot number", Text(run.lotNumber)},
                               {"Product", Text(run.productName)},
                           });
    html += Section("Station", {
                                   {"Station", Text(run.station)},
                                   {"Port", Text(run.port)},
                                   {"Device", Text(run.device)},
                                   {"Operator", Text(run.operatorLogin)},
                                   {"Run ID", Text(run.runId)},
                               });
    // The result holds only <p> and <table> elements, without html or body tags.
    return html;
}

} // namespace tavrinel
