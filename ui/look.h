#pragma once

#include "app/presenter/window_state.h"

#include <string>

#include <QString>

class QPushButton;
class QWidget;

namespace tavrinel {

// How every window shows the core's texts, colours and main commands.

// The core's window texts are Latin-1, as the box's and the design's are.
[[nodiscard]] QString Latin1(const std::string& text);

// A path, a file name or a text that holds one (a caption, a recent file),
// in the file system's encoding, as the file dialog gave it to the core.
[[nodiscard]] QString FileSystemText(const std::string& text);

void SetTextColor(QWidget* widget, const Rgb& color);

// A command the operator presses all day (Program, Program all): large and
// bold, found at a glance.
void MakeMainCommand(QPushButton* button);

} // namespace tavrinel
