#pragma once

#include "platform/settings_store.h"

#include <memory>

class QSettings;

namespace tavrinel {

// The per-user store: QSettings in INI format, user scope, organisation and
// application "Tavrinel-Ostra", that is $XDG_CONFIG_HOME/Tavrinel-Ostra/Tavrinel-Ostra.ini.
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    ~QtSettingsStore() override;

    std::string read(const std::string& section, const std::string& key,
                     const std::string& defaultValue) const override;
    void write(const std::string& section, const std::string& key,
               const std::string& value) override;

    std::string fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace tavrinel
