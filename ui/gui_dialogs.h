#pragma once

#include "access/password_prompts.h"
#include "app/gang.h"
#include "platform/operator.h"
#include "records/lot_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace tavrinel {

class HelpWindow;

// The modal dialogs and message boxes, shown on the GUI thread on behalf of
// the core. Every call returns when the operator has answered. Once the window
// shuts down, every call returns at once as if cancelled, so the core thread
// can finish whatever it was doing.
class GuiDialogs : public QObject {
    Q_OBJECT

public:
    explicit GuiDialogs(QWidget* parent);
    ~GuiDialogs() override;

    void shutDown();

    void showMessage(const std::string& title, const std::string& text, MessageIcon icon);
    // `lineName` ("COM3") names the line of a gang whose box is locked.
    std::optional<std::string> askUnlockPassword(const std::string& shown,
                                                 const std::string& lineName = {});
    std::optional<std::string> askPassword();
    std::optional<ChangePasswordFields> askNewPassword();
    std::optional<LotFields> askLotData(const LotFields& shown);
    void beep();
    std::optional<std::vector<int>> askLines(const std::vector<LineChoice>& choices,
                                             const std::vector<int>& ticked);
    std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist);
    void showHelp(const std::string& helpFile);
    void quitHelp();
    void showAbout(const std::string& caption, const std::string& title,
                   const std::string& versionText);

    QWidget* parentWidget() const { return m_parent; }

    // "desc|pattern|desc|pattern" as Qt's name filters ("desc (pattern)").
    static QStringList nameFilters(const std::string& filter);

private:
    QWidget* m_parent;
    bool m_shutDown = false;
    QPointer<HelpWindow> m_help;
    QString m_lastFilter;
};

} // namespace tavrinel
