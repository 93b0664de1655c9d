// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings store: one INI file in the user's configuration folder (QSettings), read and
// written value by value with typed access. A flag, an integer or a real number that is missing (or
// does not hold a value of its type) raises ESettingsValueMissing, so a reader can tell a missing
// value from a stored one; a missing text reads as empty.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

class ESettingsValueMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file beside the program's settings file in the user's configuration folder.
std::string FileBesideSettings(const std::string& name);

class TSettingsStore {
public:
    // The program's store: "Movelta PRO.ini" in the "Movelta" folder of the user's configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config).
    TSettingsStore();
    // A store in the given INI file.
    explicit TSettingsStore(const QString& fileName);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    QString FileName() const;
    // True when the store holds at least one value (the key exists).
    bool KeyExists() const;
    bool ValueExists(const QString& name) const;

    bool ReadBool(const QString& name) const;  // any integer other than 0 reads as set
    int32_t ReadInteger(const QString& name) const;
    double ReadFloat(const QString& name) const;
    QString ReadString(const QString& name) const;      // empty when missing
    uint8_t ReadBinaryByte(const QString& name) const;  // one byte, stored as two hex digits

    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, int32_t value);
    void WriteFloat(const QString& name, double value);
    void WriteString(const QString& name, const QString& value);
    void WriteBinaryByte(const QString& name, uint8_t value);
    // Writes everything to the file now.
    void Sync();

private:
    QString Raw(const QString& name) const;  // throws when missing
    std::unique_ptr<QSettings> FSettings;
};
