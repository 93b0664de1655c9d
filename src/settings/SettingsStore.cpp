// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
// Every value lives under this group, as "group/name", and KeyExists looks only at this group's
// direct keys.
constexpr const char* kGroup = "Movelta PRO";

// Builds messages such as: Invalid integer value "IQTime".
[[noreturn]] void Missing(const QString& name, const char* what)
{
    throw ESettingsValueMissing("Invalid " + std::string(what) + " value \"" + name.toStdString() + "\"");
}
}  // namespace

TSettingsStore::TSettingsStore()
    : FSettings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Movelta", "Movelta PRO"))
{}

TSettingsStore::TSettingsStore(const QString& fileName)
    : FSettings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{}

TSettingsStore::~TSettingsStore() = default;

// Opens a default store only to learn its file path, then joins name to that file's folder.
std::string FileBesideSettings(const std::string& name)
{
    const TSettingsStore store;
    return QFileInfo(store.FileName()).dir().filePath(QString::fromStdString(name)).toStdString();
}

QString TSettingsStore::FileName() const
{
    return FSettings->fileName();
}

// The beginGroup/endGroup pair returns the object to the root group, and subgroups are not counted
// as keys.
bool TSettingsStore::KeyExists() const
{
    FSettings->beginGroup(kGroup);
    bool any = !FSettings->childKeys().isEmpty();
    FSettings->endGroup();
    return any;
}

bool TSettingsStore::ValueExists(const QString& name) const
{
    return FSettings->contains(QString(kGroup) + "/" + name);
}

// A value that does not exist gives an invalid QVariant and throws here. One that exists but is
// empty returns "", which the typed readers then reject through Missing.
QString TSettingsStore::Raw(const QString& name) const
{
    QVariant v = FSettings->value(QString(kGroup) + "/" + name);
    if (!v.isValid())
        throw ESettingsValueMissing("Value \"" + name.toStdString() + "\" does not exist");
    return v.toString();
}

bool TSettingsStore::ReadBool(const QString& name) const
{
    bool ok = false;
    // Text such as "true" fails toInt and is reported as an invalid flag.
    int v = Raw(name).toInt(&ok);
    if (!ok)
        Missing(name, "flag");
    return v != 0;
}

int32_t TSettingsStore::ReadInteger(const QString& name) const
{
    bool ok = false;
    int v = Raw(name).toInt(&ok);
    if (!ok)
        Missing(name, "integer");
    return v;
}

double TSettingsStore::ReadFloat(const QString& name) const
{
    bool ok = false;
    double v = Raw(name).toDouble(&ok);
    if (!ok)
        Missing(name, "real");
    return v;
}

QString TSettingsStore::ReadString(const QString& name) const
{
    return FSettings->value(QString(kGroup) + "/" + name).toString();
}

uint8_t TSettingsStore::ReadBinaryByte(const QString& name) const
{
    bool ok = false;
    QString raw = Raw(name);
    // Reads base 16 and needs exactly two characters: "0f" reads as 15, while "f" or "00f" are
    // rejected.
    uint v = raw.toUInt(&ok, 16);
    if (!ok || raw.size() != 2)
        Missing(name, "binary");
    return static_cast<uint8_t>(v);
}

void TSettingsStore::WriteBool(const QString& name, bool value)
{
    FSettings->setValue(QString(kGroup) + "/" + name, value ? 1 : 0);
}

void TSettingsStore::WriteInteger(const QString& name, int32_t value)
{
    FSettings->setValue(QString(kGroup) + "/" + name, value);
}

void TSettingsStore::WriteFloat(const QString& name, double value)
{
    // Uses seventeen significant digits, so a double written here reads back through ReadFloat as
    // the same value.
    FSettings->setValue(QString(kGroup) + "/" + name, QString::number(value, 'g', 17));
}

void TSettingsStore::WriteString(const QString& name, const QString& value)
{
    FSettings->setValue(QString(kGroup) + "/" + name, value);
}

void TSettingsStore::WriteBinaryByte(const QString& name, uint8_t value)
{
    // Writes two lowercase hex digits, zero-padded (5 becomes "05"), which meets ReadBinaryByte's
    // length check.
    FSettings->setValue(QString(kGroup) + "/" + name, QString("%1").arg(value, 2, 16, QChar('0')));
}

void TSettingsStore::Sync()
{
    FSettings->sync();
}
