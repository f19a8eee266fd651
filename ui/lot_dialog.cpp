/*
 * Modal form with three line edits for lot number, product name and date, filled in from the shown
 * fields. ask() returns the edited texts as Latin-1 after OK, and nullopt after Cancel.
 */
#include "ui/lot_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tavrinel {

LotDialog::LotDialog(const Fields& shown, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessdatenauswertung"));
    setWindowTitle(QStringLiteral(" "));

    // The index gives the object names tfDaten0 to tfDaten2.
    auto makeField = [this](int index, const std::string& text) {
        auto* field = new QLineEdit(QString::fromLatin1(text), this);
        field->setObjectName(QStringLiteral("tfDaten%1").arg(index));
        field->setMinimumWidth(220);
        return field;
    };
    m_lotNumber = makeField(0, shown.lotNumber);
    // The lot number names a file: only digits, whether typed or pasted.
    m_lotNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_productName = makeField(1, shown.productName);
    m_date = makeField(2, shown.date);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lot number:"), m_lotNumber);
    form->addRow(QStringLiteral("Productname:"), m_productName);
    form->addRow(QStringLiteral("Date:"), m_date);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons get object names so they can be found by name.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::optional<LotDialog::Fields> LotDialog::ask(const Fields& shown, QWidget* parent) {
    LotDialog dialog(shown, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // toLatin1 turns characters that Latin-1 lacks into '?'.
    auto text = [](const QLineEdit* field) { return field->text().toLatin1().toStdString(); };
    // The fields are read after exec() returns, while the dialog object still exists.
    return Fields{text(dialog.m_lotNumber), text(dialog.m_productName), text(dialog.m_date)};
}

} // namespace tavrinel
