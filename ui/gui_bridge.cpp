/*
 * Forwards each dialog the core asks for to a GuiDialogs object on the GUI thread through
 * OnGuiThread, and the core's thread blocks until the answer comes back. Calls that ask for data
 * first run the beforeDialog callback. They then answer Cancel (nullopt or an empty string) when
 * nobodyAnswers holds; otherwise inTurn takes the shared mutex, so only one line of a gang shows a
 * dialog at a time. beep, showContents and quit go straight to OnGuiThread without the turn. Once
 * the route's closing flag is set, every forwarded call returns its empty result without running.
 */
#include "ui/gui_bridge.h"

#include "platform/stop_request.h"
#include "ui/gui_dialogs.h"

namespace tavrinel {

// Every forwarded call dereferences the route's closing flag, and every GUI-thread lambda
// dereferences dialogs, so both must be set; oneAtATime may stay null when a single core uses the
// bridge.
GuiDialogBridge::GuiDialogBridge(Route route, std::function<void()> beforeDialog)
    : m_route(std::move(route))
    , m_beforeDialog(std::move(beforeDialog)) {}

QObject* GuiDialogBridge::guiObject() const {
    return m_route.dialogs;
}

// True without a display or once a stop has been requested; the data-asking methods then return
// Cancel without opening anything.
bool GuiDialogBridge::nobodyAnswers() const {
    return nobodyCanAnswer() || StopRequest::requested();
}

// With lineName "COM3", the title "Error" becomes "COM3: Error"; with an empty lineName it stays
// "Error".
std::string GuiDialogBridge::named(const std::string& title) const {
    return m_route.lineName.empty() ? title : m_route.lineName + ": " + title;
}

void GuiDialogBridge::showMessage(const std::string& title, const std::string& text,
                                  MessageIcon icon) {
    // beforeDialog runs even when the stop check below then drops the message.
    m_beforeDialog();
    // Only the stop request is checked here, not nobodyCanAnswer, so a message still goes to the
    // GUI thread without a display.
    if (StopRequest::requested())
        return; // the window is about to close; nobody waits for this one
    // The [&] captures stay valid because OnGuiThread blocks until the lambda has run or been
    // skipped.
    inTurn([&] { m_route.dialogs->showMessage(named(title), text, icon); });
}

void GuiDialogBridge::beep() {
    // Without beforeDialog and without the turn, a beep can sound while another line's dialog is
    // open.
    OnGuiThread(*m_route.closing, guiObject(), [&] { m_route.dialogs->beep(); });
}

std::optional<std::string> GuiDialogBridge::askUnlockPassword(const std::string& shown) {
    m_beforeDialog();
    if (nobodyAnswers())
        return std::nullopt;
    // The unlock dialog gets the line name as its own argument instead of a prefixed title.
    return inTurn([&] { return m_route.dialogs->askUnlockPassword(shown, m_route.lineName); });
}

std::optional<std::string> GuiDialogBridge::askPassword() {
    m_beforeDialog();
    if (nobodyAnswers())
        return std::nullopt;
    return inTurn([&] { return m_route.dialogs->askPassword(); });
}

std::optional<ChangePasswordFields> GuiDialogBridge::askNewPassword() {
    m_beforeDialog();
    if (nobodyAnswers())
        return std::nullopt;
    return inTurn([&] { return m_route.dialogs->askNewPassword(); });
}

std::optional<LotFields> GuiDialogBridge::askLotData(const LotFields& shown) {
    m_beforeDialog();
    if (nobodyAnswers())
        return std::nullopt;
    return inTurn([&] { return m_route.dialogs->askLotData(shown); });
}

std::string GuiDialogBridge::askOpenFile(const std::string& filter, int filterIndex,
                                         bool mustExist) {
    m_beforeDialog();
    // The file chooser's Cancel is the empty string, not nullopt.
    if (nobodyAnswers())
        return {};
    return inTurn([&] { return m_route.dialogs->askOpenFile(filter, filterIndex, mustExist); });
}

void GuiDialogBridge::showContents(const std::string& helpFile) {
    OnGuiThread(*m_route.closing, guiObject(), [&] { m_route.dialogs->showHelp(helpFile); });
}

void GuiDialogBridge::quit() {
    OnGuiThread(*m_route.closing, guiObject(), [&] { m_route.dialogs->quitHelp(); });
}

void GuiDialogBridge::showAbout(const std::string& caption, const std::string& title,
                                const std::string& versionText) {
    // showAbout calls neither beforeDialog nor nobodyAnswers; only the closing flag inside
    // OnGuiThread skips it.
    inTurn([&] { m_route.dialogs->showAbout(caption, title, versionText); });
}

std::optional<std::vector<int>> GuiDialogBridge::askLines(const std::vector<LineChoice>& choices,
                                                          const std::vector<int>& ticked) {
    m_beforeDialog();
    // A gang's line choice answers Cancel in the same cases as the other prompts.
    if (nobodyAnswers())
        return std::nullopt;
    return inTurn([&] { return m_route.dialogs->askLines(choices, ticked); });
}

} // namespace tavrinel
