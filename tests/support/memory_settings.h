/*
 * Keeps settings in a map keyed by the (section, key) pair and appends each written key to a list,
 * so tests can check which keys were written and in what order.
 */
#pragma once

#include "platform/settings_store.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrinel::testing {

// Per-user settings in memory; it also keeps the order of writes.
class MemorySettings : public SettingsStore {
public:
    std::string read(const std::string& section, const std::string& key,
                     const std::string& defaultValue) const override {
        const auto found = m_values.find({section, key});
        return found == m_values.end() ? defaultValue : found->second;
    }
    void write(const std::string& section, const std::string& key,
               const std::string& value) override {
        m_values[{section, key}] = value;
        // Only the key is logged, not its section; writing a key again appends it again.
        m_writes.push_back(key);
    }

    bool has(const std::string& section, const std::string& key) const {
        return m_values.contains({section, key});
    }
    const std::vector<std::string>& writtenKeys() const { return m_writes; }

private:
    std::map<std::pair<std::string, std::string>, std::string> m_values;
    std::vector<std::string> m_writes;
};

} // namespace tavrinel::testing
