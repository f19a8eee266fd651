#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;

namespace tavrinel {

// frmEnterPassword: one masked field. Returns the entered text, or nothing
// when the operator cancelled.
class EnterPasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit EnterPasswordDialog(QWidget* parent = nullptr);
    static std::optional<std::string> ask(QWidget* parent);

private:
    QLineEdit* m_password = nullptr; // tfPassword
};

// frmPassword: current (master code, shown as typed), new and confirm (masked).
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    struct Fields {
        std::string current;
        std::string newPassword;
        std::string confirm;
    };

    explicit ChangePasswordDialog(QWidget* parent = nullptr);
    static std::optional<Fields> ask(QWidget* parent);

private:
    QLineEdit* m_current = nullptr; // tfCurrent
    QLineEdit* m_new = nullptr;     // tfNew
    QLineEdit* m_confirm = nullptr; // tfConfirm
};

// frmUnlockBox: the locked box's password, shown with the remembered one. On
// a gang's line the title and the prompt name the line ("COM3: ...").
class UnlockBoxDialog : public QDialog {
    Q_OBJECT

public:
    explicit UnlockBoxDialog(const std::string& shown, const QString& lineName = {},
                             QWidget* parent = nullptr);
    static std::optional<std::string> ask(const std::string& shown, const QString& lineName,
                                          QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_password = nullptr; // tfPassword
};

} // namespace tavrinel
