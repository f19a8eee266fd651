#pragma once

#include <string>

namespace tavrinel {

// The per-user settings store: text values by section and key. On Linux it
// is the INI file $XDG_CONFIG_HOME/Tavrinel-Ostra/Tavrinel-Ostra.ini.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::string read(const std::string& section, const std::string& key,
                             const std::string& defaultValue) const = 0;
    virtual void write(const std::string& section, const std::string& key,
                       const std::string& value) = 0;
};

} // namespace tavrinel
