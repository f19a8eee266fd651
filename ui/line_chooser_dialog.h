#pragma once

#include "app/gang.h"

#include <optional>
#include <vector>

#include <QDialog>

class QCheckBox;

namespace tavrinel {

// The lines of the gang: one check box per COM port the operator may tick,
// with the device it maps to.
class LineChooserDialog : public QDialog {
    Q_OBJECT

public:
    LineChooserDialog(const std::vector<LineChoice>& choices, const std::vector<int>& ticked,
                      QWidget* parent = nullptr);
    // The ticked COM ports after OK; nothing after Cancel.
    static std::optional<std::vector<int>> ask(const std::vector<LineChoice>& choices,
                                               const std::vector<int>& ticked, QWidget* parent);

private:
    std::vector<int> tickedLines() const;

    std::vector<std::pair<int, QCheckBox*>> m_boxes;
};

} // namespace tavrinel
