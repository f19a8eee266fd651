/*
 * Keeps the main window's state in step with the station's: the caption built from file, title and
 * login, the File New reset, and the Program/Verify choice, shown as which action button is
 * visible.
 */
#include "app/window_controls.h"

#include "config/version.h"
#include "paramfile/file_path.h"

namespace tavrinel {

WindowControls::WindowControls(const StartupConfig& config, StationState& run,
                               MainWindowState& window)
    : m_config(config)
    , m_run(run)
    , m_window(window) {}

std::string WindowControls::applicationTitle() const {
    return m_config.automaticVariant() ? kAutomaticApplicationTitle : kApplicationTitle;
}

void WindowControls::SetWindowCaption(const std::string& path) {
    m_window.caption =
        FileNameOf(path) + " - VORMASTEC " + applicationTitle() + " for " + m_run.loginName;
}

void WindowControls::FileNew() {
    m_run.currentParameterFile = kNoFileName;
    SetWindowCaption(kNoFileName);
    m_window.checksum1 = "0";
    m_window.checksum2 = "0";
}

void WindowControls::SelectOption(int index) {
    if (index < 0 || index > 1)
        return;
    // RunOption counts from 1 (Program) and the menu from 0, so Verify, option 2, is menu index 1.
    const int current = static_cast<int>(m_run.option) - 1;
    m_window.optionChecked[index] = true;
    // Choosing the already checked entry keeps it checked instead of clearing it.
    if (index != current)
        m_window.optionChecked[current] = false;
    m_run.option = static_cast<RunOption>(index + 1);
    ApplyOptionToButtons();
}

void WindowControls::ApplyOptionToButtons() {
    const bool program = m_run.option == RunOption::Program;
    m_window.program.visible = program;
    m_window.verify.visible = !program;
}

} // namespace tavrinel
