/*
 * Converts core strings to QString by the encoding each one holds, Latin-1 or the file system's.
 * It also styles widgets: label text colour through the palette, and main command buttons made
 * larger and bold.
 */
#include "ui/look.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QPalette>
#include <QPushButton>

namespace tavrinel {

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text);
}

QString FileSystemText(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

void SetTextColor(QWidget* widget, const Rgb& color) {
    QPalette palette = widget->palette();
    // WindowText is the palette role QLabel draws its text with.
    palette.setColor(QPalette::WindowText, QColor(color.red, color.green, color.blue));
    widget->setPalette(palette);
}

void MakeMainCommand(QPushButton* button) {
    button->setMinimumSize(132, 40);
    QFont font = button->font();
    // The point size grows by 20% over the button's current font.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    font.setBold(true);
    button->setFont(font);
}

} // namespace tavrinel
