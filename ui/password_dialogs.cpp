/*
 * Builds the three modal password dialogs and reads back what the operator typed. Each static
 * ask() creates its dialog on the stack, runs it with exec(), and copies the fields out through
 * Text() only when OK was pressed. A cancel, Escape or window close gives nullopt instead. The
 * shared helpers give every dialog the same field style and the same OK/Cancel box, named cmdOK
 * and cmdCancel.
 */
#include "ui/password_dialogs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrinel {

namespace {

// The box is parented to the dialog, so the dialog owns it. OK ends exec() with Accepted and
// Cancel ends it with Rejected, which is all that ask() checks.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The field is parented to the dialog and freed with it. Masking only changes how the text is
// drawn, not what text() returns.
QLineEdit* Field(QDialog* dialog, const char* objectName, bool masked) {
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setMinimumWidth(240);
    if (masked) {
        field->setEchoMode(QLineEdit::Password);
        // "*" for each typed character, whatever the style's default mask.
        field->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    return field;
}

// The text is converted to Latin-1 bytes, and Qt's toLatin1 turns characters outside Latin-1 into
// '?', so only Latin-1 text comes back unchanged.
std::string Text(const QLineEdit* field) {
    return field->text().toLatin1().toStdString();
}

} // namespace

EnterPasswordDialog::EnterPasswordDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmEnterPassword"));
    setWindowTitle(QStringLiteral("Enter password ..."));
    m_password = Field(this, "tfPassword", true);
    auto* form = new QFormLayout;
    form->addRow(tr("Password:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

std::optional<std::string> EnterPasswordDialog::ask(QWidget* parent) {
    EnterPasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog is still alive at this point, so its field can be read. It is destroyed when this
    // function returns.
    return Text(dialog.m_password);
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Change password ..."));
    m_current = Field(this, "tfCurrent", false);
    m_new = Field(this, "tfNew", true);
    m_confirm = Field(this, "tfConfirm", true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Current:"), m_current);
    form->addRow(QStringLiteral("New:"), m_new);
    form->addRow(QStringLiteral("Confirm:"), m_confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

std::optional<ChangePasswordDialog::Fields> ChangePasswordDialog::ask(QWidget* parent) {
    ChangePasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Fields{Text(dialog.m_current), Text(dialog.m_new), Text(dialog.m_confirm)};
}

UnlockBoxDialog::UnlockBoxDialog(const std::string& shown, const QString& lineName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmUnlockBox"));
    // With lineName "COM3" the title reads "COM3: Unlock control box" and the prompt starts with
    // "COM3: ". With an empty name, neither has a prefix.
    const QString named = lineName.isEmpty() ? QString() : lineName + QStringLiteral(": ");
    setWindowTitle(named + tr("Unlock control box"));
    // The blanks of the prompt break the line in a narrow label; a wrapping
    // label does the same at any width.
    auto* prompt = new QLabel(named + QStringLiteral("The Control-Box is locked.                "
                                                     "Please enter the unlock-password."),
                              this);
    prompt->setObjectName(QStringLiteral("lblPassword"));
    prompt->setWordWrap(true);
    prompt->setMaximumWidth(260);
    m_password = Field(this, "tfPassword", true);
    // The remembered password is loaded as Latin-1, the same encoding Text() returns, so accepting
    // it unchanged gives back the same bytes.
    m_password->setText(QString::fromLatin1(shown));
    m_password->installEventFilter(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Password:"), m_password);

    auto* buttons = OkCancel(this);
    // The ampersands give the buttons Alt+O and Alt+C mnemonics.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool UnlockBoxDialog::eventFilter(QObject* watched, QEvent* event) {
    // The line edit's own focus and mouse handling can undo a selection made during FocusIn. A
    // zero-delay timer runs selectAll after that handling, so typing replaces the shown password.
    if (watched == m_password && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_password, &QLineEdit::selectAll);
    // The base result is passed on, so the focus event still reaches the field.
    return QDialog::eventFilter(watched, event);
}

std::optional<std::string> UnlockBoxDialog::ask(const std::string& shown, const QString& lineName,
                                                QWidget* parent) {
    UnlockBoxDialog dialog(shown, lineName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Text(dialog.m_password);
}

} // namespace tavrinel
