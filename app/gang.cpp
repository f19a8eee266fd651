#include "app/gang.h"

#include "access/master_code.h"
#include "app/open_commands.h"
#include "config/version.h"
#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"
#include "platform/com_ports.h"
#include "programming/programming_sequence.h"

#include <algorithm>
#include <utility>

namespace tavrinel {

namespace {

constexpr const char* kGangSection = "Gang";
constexpr const char* kLinesKey = "Lines";

// "1,3,4" as the COM numbers it names (1..15), ascending, each once.
std::vector<int> ComNumbersOf(const std::string& text) {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const double number = NumericPrefix(text.substr(start, comma - start));
        if (number >= 1 && number <= kHighestComPort)
            numbers.push_back(static_cast<int>(number));
        start = comma + 1;
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::string ComNumbersText(const std::vector<int>& numbers) {
    std::string text;
    for (int number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

// The file's magic says which family of boxes it is for.
BoxFamily FamilyOfFile(const FileSnapshot& snapshot) {
    return HasMagic(snapshot.bytes, kPlowmerMagic) ? BoxFamily::Fenra : BoxFamily::Tms;
}

} // namespace

Gang::Gang(StartupConfig config, Environment environment)
    : m_config(std::move(config))
    , m_env(std::move(environment))
    , m_person(m_env.person, m_env.errors, m_config)
    , m_parameterFiles(m_files, m_currentFile, m_state.loginName, m_fileBox, m_env.clock)
    , m_password(m_person, m_env.prompts, m_env.programDirectory,
                 ReadMasterCode(m_env.programDirectory))
    , m_lotDialog(m_env.prompts, m_person, m_env.clock, m_env.programDirectory,
                  m_config.applicationTitle()) {
    m_state.loginName = m_env.loginName;
}

void Gang::load() {
    m_password.loadAtFirstActivation(m_config, false);
    std::vector<int> lines =
        ComNumbersOf(m_env.settings.read(kGangSection, kLinesKey, std::string()));
    // Nothing ticked yet: every line there is to choose.
    if (lines.empty())
        for (const LineChoice& choice : choosableLines())
            lines.push_back(choice.comNumber);
    m_state.lines = lines;
    m_env.lines.setLines(m_state.lines);
}

std::vector<LineChoice> Gang::choosableLines() const {
    std::vector<LineChoice> mapped;
    std::vector<LineChoice> every;
    for (int com = 1; com <= kHighestComPort; ++com) {
        const std::string device = DevicePathForCom(m_env.settings, com);
        every.push_back({com, device});
        if (!m_env.settings.read("Ports", "COM" + std::to_string(com), "").empty())
            mapped.push_back({com, device});
    }
    return mapped.empty() ? every : mapped;
}

void Gang::chooseLines() {
    if (auto ticked = m_env.linesPrompt.askLines(choosableLines(), m_state.lines))
        applyLines(std::move(*ticked));
}

void Gang::applyLines(std::vector<int> comNumbers) {
    std::sort(comNumbers.begin(), comNumbers.end());
    comNumbers.erase(std::unique(comNumbers.begin(), comNumbers.end()), comNumbers.end());
    std::erase_if(comNumbers, [](int com) { return com < 1 || com > kHighestComPort; });
    m_env.settings.write(kGangSection, kLinesKey, ComNumbersText(comNumbers));
    if (comNumbers == m_state.lines)
        return;
    m_state.lines = comNumbers;
    m_env.lines.setLines(m_state.lines);
}

void Gang::fileOpen() {
    if (!m_password.passAccessGate(m_config))
        return;
    if (m_config.keepLotRecords) {
        LotRecords lot = m_state.lot;
        if (m_lotDialog.show(m_state.file ? m_state.file->path : kNoFileName, lot) !=
            LotChoice::Started)
            return;
        // A new lot: its record lines are numbered from 1 by all lines together.
        lot.shared = std::make_shared<SharedRunningNumber>();
        m_state.lot = lot;
    }

    m_state.busy = true;
    const std::string path = m_env.fileChooser.askOpenFile(
        OpenCommands::filterForBoxType(BoxType::None), 1, /*mustExist=*/true);
    if (!path.empty()) {
        const LoadResult loaded = m_parameterFiles.LoadParameterFile(path);
        if (loaded == LoadResult::Loaded) {
            m_fileBox.family = FamilyOfFile(m_files.snapshot);
            m_state.file = std::make_shared<const GangFile>(
                GangFile{path, m_files.snapshot, m_parameterFiles.checksums()});
        } else {
            reportLoadFailure(loaded, path);
        }
    }
    m_state.busy = false;
    // A lot started without a new file goes to the lines with the file they have.
    if (m_state.file)
        m_env.lines.useFile(m_state.file, m_state.lot);
}

void Gang::reportLoadFailure(LoadResult why, const std::string& path) {
    m_person.beep();
    if (why == LoadResult::Missing)
        m_person.showMessage(kApplicationTitle, "File does not exist !", MessageIcon::Information);
    else if (why == LoadResult::Damaged)
        m_person.showMessage(kApplicationTitle, DamagedFileMessage(path), MessageIcon::Information);
}

void Gang::programAll() {
    startAll(RunKind::Program);
}

void Gang::verifyAll() {
    startAll(RunKind::Verify);
}

void Gang::startAll(RunKind kind) {
    if (!m_state.file)
        return;
    // Said once for the gang rather than once per line; each line checks
    // again when its run starts.
    const auto onDisk = ReadParameterFileBytes(m_state.file->path);
    if (!onDisk || *onDisk != m_state.file->snapshot.bytes) {
        m_person.showMessage(kApplicationTitle, FileChangedMessage(m_state.file->path),
                             MessageIcon::Information);
        return;
    }
    m_env.lines.startRuns(kind);
}

void Gang::setClearHistory(bool ticked) {
    m_state.clearHistory = ticked;
    m_env.lines.setClearHistory(ticked);
}

void Gang::runUnattended(const GangRequest& request) {
    m_state.unattended = true;
    m_person.setUnattended(true);
    m_exitCodes.assign(request.interfaces.size(), std::nullopt);

    GangLineRun line;
    if (const auto* run = std::get_if<UnattendedRequest>(&request.each)) {
        // One reading of the file for every line: all boxes get the same bytes.
        line.fileBytes = ReadParameterFileBytes(run->parameterFile);
        line.lot = askLotOnce(*run, line.fileBytes);
    }
    for (std::size_t i = 0; i < request.interfaces.size(); ++i) {
        GangLineRun thisLine = line;
        thisLine.resultPrefix = GangLinePrefix(request.interfaces[i]);
        m_env.lines.runUnattended(i, request.lineRequest(i), thisLine);
    }
}

// The single run asks for the lot once its box proved right; the gang asks
// once for all its lines, before they start, when the file is one a line
// would program. A cancelled dialog leaves no line to program: every line
// then ends with "No lot data".
LotRecords Gang::askLotOnce(const UnattendedRequest& request,
                            const std::optional<std::vector<std::uint8_t>>& fileBytes) {
    LotRecords lot;
    if (!LotDialogWanted(m_config, request))
        return lot;
    if (!m_parameterFiles.CheckFileFormat(request.parameterFile, fileBytes).passed())
        return lot;
    if (m_lotDialog.show(request.parameterFile, lot) != LotChoice::Started)
        return {};
    lot.shared = std::make_shared<SharedRunningNumber>();
    m_state.lot = lot;
    return lot;
}

void Gang::lineEnded(std::size_t index, int exitCode) {
    if (index >= m_exitCodes.size() || m_exitCodes[index])
        return;
    m_exitCodes[index] = exitCode;
    std::vector<int> codes;
    for (const std::optional<int>& code : m_exitCodes) {
        if (!code)
            return; // another line still runs
        codes.push_back(*code);
    }
    m_env.process.exitProcess(GangExitCode(codes));
}

} // namespace tavrinel
