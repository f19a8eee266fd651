/*
 * Test doubles for the station's periodic timer, data dialogs, file chooser, help viewer, about
 * box and process control. The scripted doubles take answers off public deques in order and give a
 * cancel-like empty result once a deque runs dry. The recording doubles append each call's
 * arguments to public vectors or counters, which tests read afterwards.
 */
#pragma once

#include "app/desktop.h"
#include "app/station.h"
#include "platform/timer.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tavrinel::testing {

// A timer that never fires: start() and stop() only flip the active flag, and starts counts every
// start() call, including repeated ones while already active.
class FakeTimer : public PeriodicTimer {
public:
    void start() override {
        m_active = true;
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int starts = 0;

private:
    bool m_active = false;
};

// Answers the data dialogs from scripts; an empty script means Cancel.
class ScriptedPrompts : public Prompts {
public:
    // The shown text is kept before the answer is taken, so a cancelled dialog still leaves its
    // entry in unlockShown.
    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        unlockShown.push_back(shown);
        return next(unlockAnswers);
    }
    std::optional<std::string> askPassword() override {
        ++passwordAsked;
        return next(passwordAnswers);
    }
    std::optional<ChangePasswordFields> askNewPassword() override {
        ++newPasswordAsked;
        return next(newPasswordAnswers);
    }
    std::optional<LotFields> askLotData(const LotFields& shown) override {
        lotShown.push_back(shown);
        return next(lotAnswers);
    }
    bool nobodyCanAnswer() const override { return nobody; }

    std::deque<std::optional<std::string>> unlockAnswers;
    std::deque<std::optional<std::string>> passwordAnswers;
    std::deque<std::optional<ChangePasswordFields>> newPasswordAnswers;
    std::deque<std::optional<LotFields>> lotAnswers;
    std::vector<std::string> unlockShown;
    std::vector<LotFields> lotShown;
    int passwordAsked = 0;
    int newPasswordAsked = 0;
    bool nobody = false; // no display: every dialog is cancelled at once

private:
    // A scripted entry may itself be nullopt, which cancels just that one dialog, while an empty
    // deque cancels every later one.
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& script) {
        if (script.empty())
            return std::nullopt;
        auto answer = script.front();
        script.pop_front();
        return answer;
    }
};

// The filter, index and mustExist flag are recorded even when no answer is scripted; an empty
// answers deque gives an empty path.
class ScriptedFileChooser : public FileChooser {
public:
    std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist) override {
        filters.push_back(filter);
        lastFilterIndex = filterIndex;
        lastMustExist = mustExist;
        if (answers.empty())
            return "";
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::string> answers;
    std::vector<std::string> filters;
    int lastFilterIndex = 0;
    bool lastMustExist = false;
};

class RecordingHelpViewer : public HelpViewer {
public:
    void showContents(const std::string& helpFile) override { shown.push_back(helpFile); }
    void quit() override { ++quits; }
    std::vector<std::string> shown;
    int quits = 0;
};

class RecordingAboutBox : public AboutBox {
public:
    void showAbout(const std::string& caption, const std::string& title,
                   const std::string& versionText) override {
        captions.push_back(caption);
        titles.push_back(title);
        versions.push_back(versionText);
    }
    std::vector<std::string> captions;
    std::vector<std::string> titles;
    std::vector<std::string> versions;
};

class RecordingProcess : public ProcessControl {
public:
    // Only records the code, so the test process keeps running after the station asks to exit.
    void exitProcess(int exitCode) override { exitCodes.push_back(exitCode); }
    std::vector<int> exitCodes;
};

} // namespace tavrinel::testing
