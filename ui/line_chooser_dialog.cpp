/*
 * Builds a modal dialog with one check box per LineChoice, ticked when its COM number is in the
 * given list. ask() runs the dialog and returns the ticked COM numbers after OK, or nullopt after
 * Cancel.
 */
#include "ui/line_chooser_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrinel {

LineChooserDialog::LineChooserDialog(const std::vector<LineChoice>& choices,
                                     const std::vector<int>& ticked, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmGangLines"));
    setWindowTitle(QStringLiteral("Lines of the gang"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt =
        new QLabel(QStringLiteral("Tick the COM ports that have a box to program:"), this);
    layout->addWidget(prompt);
    for (const LineChoice& choice : choices) {
        // comNumber 3 with device "dev" gives "COM3    dev"; the device text is read in the local
        // 8-bit encoding.
        auto* box = new QCheckBox(QStringLiteral("COM%1    %2")
                                      .arg(choice.comNumber)
                                      .arg(QString::fromLocal8Bit(choice.device.c_str())),
                                  this);
        box->setObjectName(QStringLiteral("chkLine%1").arg(choice.comNumber));
        // Numbers in `ticked` that no choice has are ignored.
        box->setChecked(std::find(ticked.begin(), ticked.end(), choice.comNumber) != ticked.end());
        layout->addWidget(box);
        // m_boxes keeps the order of `choices`, so the result follows that order, not the order of
        // `ticked`.
        m_boxes.emplace_back(choice.comNumber, box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the check boxes, so it is called only while the dialog still exists, as ask() does after
// exec().
std::vector<int> LineChooserDialog::tickedLines() const {
    std::vector<int> lines;
    for (const auto& [com, box] : m_boxes)
        if (box->isChecked())
            lines.push_back(com);
    return lines;
}

std::optional<std::vector<int>> LineChooserDialog::ask(const std::vector<LineChoice>& choices,
                                                       const std::vector<int>& ticked,
                                                       QWidget* parent) {
    LineChooserDialog dialog(choices, ticked, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.tickedLines();
}

} // namespace tavrinel
