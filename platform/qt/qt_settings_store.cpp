/*
 * Keeps per-user text settings in a QSettings INI file, addressed by section and key. A read falls
 * back to the caller's default for an absent key, and each write is synced to the file at once.
 */
#include "platform/qt/qt_settings_store.h"

#include <QSettings>

namespace tavrinel {

namespace {
// Joins section and key with '/', which QSettings reads as a group and a key, so each section
// becomes its own INI group.
QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(key);
}
} // namespace

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Tavrinel-Ostra"),
                                             QStringLiteral("Tavrinel-Ostra"))) {}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::read(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const {
    const QVariant value = m_settings->value(KeyPath(section, key));
    // A key that is not in the file gives an invalid QVariant.
    if (!value.isValid())
        return defaultValue;
    return value.toString().toLatin1().toStdString();
}

void QtSettingsStore::write(const std::string& section, const std::string& key,
                            const std::string& value) {
    m_settings->setValue(KeyPath(section, key), QString::fromLatin1(value));
    m_settings->sync();
}

std::string QtSettingsStore::fileName() const {
    return m_settings->fileName().toStdString();
}

} // namespace tavrinel
