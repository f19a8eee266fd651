#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;

namespace tavrinel {

// frmMessdatenauswertung: lot number, product name and date of a lot.
class LotDialog : public QDialog {
    Q_OBJECT

public:
    struct Fields {
        std::string lotNumber;
        std::string productName;
        std::string date;
    };

    explicit LotDialog(const Fields& shown, QWidget* parent = nullptr);
    static std::optional<Fields> ask(const Fields& shown, QWidget* parent);

private:
    QLineEdit* m_lotNumber = nullptr;   // tfDaten(0)
    QLineEdit* m_productName = nullptr; // tfDaten(1)
    QLineEdit* m_date = nullptr;        // tfDaten(2)
};

} // namespace tavrinel
