#pragma once

#include <QDialog>

namespace tavrinel {

// frmAbout: the product, its version and picture.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const QString& caption, const QString& title, const QString& versionText,
                QWidget* parent = nullptr);
};

} // namespace tavrinel
