#pragma once

#include "app/desktop.h"
#include "app/gang.h"
#include "app/station.h"
#include "platform/operator.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <QObject>

namespace tavrinel {

class GuiDialogs;

// Runs `call` on the GUI thread and waits for its result. Once `closing` is
// set, the GUI thread is (or soon will be) waiting for the calling thread to
// end: the call is skipped and gives an empty result (Cancel), also when it
// was already on its way.
template <typename Call>
auto OnGuiThread(const std::atomic<bool>& closing, QObject* guiObject, Call&& call) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        if (closing)
            return;
        QMetaObject::invokeMethod(
            guiObject,
            [&] {
                if (!closing)
                    call();
            },
            Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        if (closing)
            return result;
        QMetaObject::invokeMethod(
            guiObject,
            [&] {
                if (!closing)
                    result = call();
            },
            Qt::BlockingQueuedConnection);
        return result;
    }
}

// The operator's side of a core that runs on a thread of its own: message
// boxes, the dialogs that ask for data, the open-file dialog, help and About,
// each shown on the GUI thread while the core's thread waits for the answer.
// A dialog that asks for data ends at once as Cancel where nobody can answer
// it, and once a signal asked the tool to stop.
//
// Several cores in one window (the lines of a gang) share one turn: their
// dialogs come one at a time, each naming its line ("COM3: ..."), while the
// other lines go on.
class GuiDialogBridge : public Operator,
                        public Prompts,
                        public FileChooser,
                        public HelpViewer,
                        public AboutBox,
                        public LinesPrompt {
public:
    struct Route {
        GuiDialogs* dialogs = nullptr;              // lives on the GUI thread
        const std::atomic<bool>* closing = nullptr; // set: every call returns at once
        std::mutex* oneAtATime = nullptr;           // the turn several cores share
        std::string lineName;                       // "COM3"; "" names none
        bool nobodyCanAnswer = false;               // no display
    };

    // `beforeDialog` brings the window up to date before a dialog opens.
    GuiDialogBridge(Route route, std::function<void()> beforeDialog);

    // Operator
    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
    void beep() override;
    // Prompts
    std::optional<std::string> askUnlockPassword(const std::string& shown) override;
    std::optional<std::string> askPassword() override;
    std::optional<ChangePasswordFields> askNewPassword() override;
    std::optional<LotFields> askLotData(const LotFields& shown) override;
    bool nobodyCanAnswer() const override { return m_route.nobodyCanAnswer; }
    // FileChooser
    std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist) override;
    // HelpViewer
    void showContents(const std::string& helpFile) override;
    void quit() override;
    // AboutBox
    void showAbout(const std::string& caption, const std::string& title,
                   const std::string& versionText) override;
    // LinesPrompt
    std::optional<std::vector<int>> askLines(const std::vector<LineChoice>& choices,
                                             const std::vector<int>& ticked) override;

private:
    bool nobodyAnswers() const;
    // Waits for the turn, then runs `call` on the GUI thread.
    template <typename Call>
    auto inTurn(Call&& call) {
        std::unique_lock<std::mutex> turn;
        if (m_route.oneAtATime)
            turn = std::unique_lock(*m_route.oneAtATime);
        return OnGuiThread(*m_route.closing, guiObject(), std::forward<Call>(call));
    }
    QObject* guiObject() const;
    // "COM3: " in front of a title; nothing for a core that names no line.
    std::string named(const std::string& title) const;

    Route m_route;
    std::function<void()> m_beforeDialog;
};

} // namespace tavrinel
