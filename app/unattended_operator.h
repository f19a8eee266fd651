#pragma once

#include "config/startup_config.h"
#include "config/version.h"
#include "platform/operator.h"

#include <ostream>

namespace tavrinel {

// The operator as the station's subsystems see it. In an unattended run
// nobody is there to press OK: a message box does not wait, its text goes to
// the error stream as "tavrinel-ostra: <title>: <text>" on one line, and the
// run goes on as if OK had been pressed. Message
// boxes titled with the application title carry the automatic variant's
// title when that variant runs.
class StationOperator : public Operator {
public:
    StationOperator(Operator& person, std::ostream& errors, const StartupConfig& config)
        : m_person(person)
        , m_errors(errors)
        , m_config(config) {}

    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool unattended() const { return m_unattended; }

    void showMessage(const std::string& requestedTitle, const std::string& text,
                     MessageIcon icon) override {
        const std::string title = requestedTitle == kApplicationTitle && m_config.automaticVariant()
                                      ? kAutomaticApplicationTitle
                                      : requestedTitle;
        if (!m_unattended) {
            m_person.showMessage(title, text, icon);
            return;
        }
        std::string oneLine = text;
        for (char& c : oneLine)
            if (c == '\r' || c == '\n')
                c = ' ';
        m_errors << kProgramName << ": " << title << ": " << oneLine << std::endl;
    }
    void beep() override {
        if (!m_unattended)
            m_person.beep();
    }

private:
    Operator& m_person;
    std::ostream& m_errors;
    const StartupConfig& m_config;
    bool m_unattended = false;
};

} // namespace tavrinel
