/*
 * An Operator for tests that records each message box as title, text and icon and counts beeps
 * instead of showing anything; texts() lists just the texts in order, and clear() resets both
 * records between steps of a test.
 */
#pragma once

#include "platform/operator.h"

#include <string>
#include <vector>

namespace tavrinel::testing {

// Presses OK on every message box and remembers what it said.
class RecordingOperator : public Operator {
public:
    struct Message {
        std::string title;
        std::string text;
        MessageIcon icon;
    };

    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        m_messages.push_back({title, text, icon});
    }
    void beep() override { ++m_beeps; }

    const std::vector<Message>& messages() const { return m_messages; }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Message& message : m_messages)
            result.push_back(message.text);
        return result;
    }
    int beeps() const { return m_beeps; }
    void clear() {
        m_messages.clear();
        m_beeps = 0;
    }

private:
    std::vector<Message> m_messages;
    int m_beeps = 0;
};

} // namespace tavrinel::testing
