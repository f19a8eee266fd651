/*
 * Opens the modal dialogs, message boxes, file dialog, help window and About box over one parent
 * widget, all on the GUI thread. Each returns the operator's answer, or nullopt or an empty string
 * on Cancel. shutDown sets a flag that makes every later call except beep and quitHelp return at
 * once. It also closes the active modal widget, so a call already blocked in exec() returns too.
 * The help window is created on the first showHelp and held through a QPointer. The last name
 * filters are kept for askOpenFile calls that pass none.
 */
#include "ui/gui_dialogs.h"

#include "config/version.h"
#include "ui/about_dialog.h"
#include "ui/help_window.h"
#include "ui/line_chooser_dialog.h"
#include "ui/lot_dialog.h"
#include "ui/password_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tavrinel {

GuiDialogs::GuiDialogs(QWidget* parent)
    : QObject(parent)
    , m_parent(parent) {}

// QPointer is null once the help window has been destroyed, so quitHelp only closes a live window.
GuiDialogs::~GuiDialogs() {
    quitHelp();
}

// The flag is set before the close, so the call that was waiting in exec() returns as cancelled
// and no new dialog opens after it.
void GuiDialogs::shutDown() {
    m_shutDown = true;
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

std::optional<std::string> GuiDialogs::askUnlockPassword(const std::string& shown,
                                                         const std::string& lineName) {
    if (m_shutDown)
        return std::nullopt;
    // The line name is Latin-1, like the core's other window texts.
    return UnlockBoxDialog::ask(shown, QString::fromLatin1(lineName), m_parent);
}

std::optional<std::vector<int>> GuiDialogs::askLines(const std::vector<LineChoice>& choices,
                                                     const std::vector<int>& ticked) {
    if (m_shutDown)
        return std::nullopt;
    return LineChooserDialog::ask(choices, ticked, m_parent);
}

std::optional<std::string> GuiDialogs::askPassword() {
    if (m_shutDown)
        return std::nullopt;
    return EnterPasswordDialog::ask(m_parent);
}

std::optional<ChangePasswordFields> GuiDialogs::askNewPassword() {
    if (m_shutDown)
        return std::nullopt;
    // The dialog's own field struct is copied into the core's ChangePasswordFields; Cancel stays
    // nullopt.
    const auto fields = ChangePasswordDialog::ask(m_parent);
    if (!fields)
        return std::nullopt;
    return ChangePasswordFields{fields->current, fields->newPassword, fields->confirm};
}

std::optional<LotFields> GuiDialogs::askLotData(const LotFields& shown) {
    if (m_shutDown)
        return std::nullopt;
    // The braces follow LotDialog::Fields' member order: lot number, product name, date.
    const auto fields = LotDialog::ask({shown.lotNumber, shown.productName, shown.date}, m_parent);
    if (!fields)
        return std::nullopt;
    return LotFields{fields->lotNumber, fields->productName, fields->date};
}

void GuiDialogs::showMessage(const std::string& title, const std::string& text, MessageIcon icon) {
    if (m_shutDown)
        return;
    QMessageBox box(m_parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(QString::fromLatin1(title));
    // The core's CRLF line ends become the single LF that Qt takes as a line break.
    box.setText(QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    // QMessageBox has no exclamation icon; Warning stands in for it.
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    // exec() blocks in a local event loop until OK is pressed or shutDown closes the box.
    box.exec();
}

void GuiDialogs::beep() {
    QApplication::beep();
}

// For "Parameter files (*.par)|*.par|All files|*.*" this gives "Parameter files (*.par)" and "All
// files (*)". A last unpaired part is skipped, and an empty string gives an empty list. A
// description that begins with "(" keeps its whole text, because only a parenthesis after position
// 0 is cut.
QStringList GuiDialogs::nameFilters(const std::string& filter) {
    const QStringList parts = QString::fromLatin1(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const int parenthesis = description.indexOf(QLatin1Char('('));
        if (parenthesis > 0)
            description = description.left(parenthesis).trimmed();
        // "*.*" matches every file on the stations' old systems; Qt's "*" does.
        const QString pattern =
            parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        filters << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return filters;
}

std::string GuiDialogs::askOpenFile(const std::string& filter, int filterIndex, bool mustExist) {
    if (m_shutDown)
        return {};
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("dlgCommonDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // An empty filter reuses the last filters; with none stored yet, split yields one empty
    // string, and the check below leaves the dialog without filters.
    const QStringList filters =
        filter.empty() ? m_lastFilter.split(QStringLiteral(";;")) : nameFilters(filter);
    if (!filters.isEmpty() && !filters.first().isEmpty()) {
        dialog.setNameFilters(filters);
        m_lastFilter = filters.join(QStringLiteral(";;"));
        // filterIndex counts from 1; 0 or a value past the list leaves Qt's default, the first
        // filter.
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    // Cancel, or an accept with no file, gives the empty string the core reads as Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // encodeName gives the file system's 8-bit encoding, which FileSystemText in look.cpp decodes
    // again.
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

void GuiDialogs::showHelp(const std::string& helpFile) {
    if (m_shutDown)
        return;
    // Made once with m_parent; if it is destroyed, QPointer turns null and the next call makes a
    // new one.
    if (!m_help)
        m_help = new HelpWindow(m_parent);
    // The station looked for the file; one it found but cannot read says so.
    if (!m_help->showContents(QFile::decodeName(QByteArray::fromStdString(helpFile))))
        showMessage(kApplicationTitle, "The help file " + helpFile + " cannot be read.",
                    MessageIcon::Information);
}

// quitHelp ignores the shut-down flag, because the destructor also calls it.
void GuiDialogs::quitHelp() {
    if (m_help)
        m_help->close();
}

void GuiDialogs::showAbout(const std::string& caption, const std::string& title,
                           const std::string& versionText) {
    if (m_shutDown)
        return;
    // All three texts are Latin-1 core strings.
    AboutDialog dialog(QString::fromLatin1(caption), QString::fromLatin1(title),
                       QString::fromLatin1(versionText), m_parent);
    dialog.exec();
}

} // namespace tavrinel
