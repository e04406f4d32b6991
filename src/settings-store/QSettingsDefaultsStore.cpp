// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings-store/QSettingsDefaultsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cerrno>

#include "platform/UniqueFd.h"

namespace korvane::desktop {
namespace {

QString qtString(const std::string& s) { return QString::fromStdString(s); }

DefaultsValue defaultsValueOf(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return static_cast<std::int64_t>(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return v.toDouble();
        case QMetaType::QStringList:
            // An unquoted "a, b" in an INI file reads as a list; its text is what was written.
            return v.toStringList().join(QStringLiteral(", ")).toStdString();
        case QMetaType::QByteArray:
            return v.toByteArray().toStdString();
        default:
            // Anything else another tool may have stored (@Variant(...), @Rect(...)) has no text
            // and reads as NO / 0, like an unconvertible entry.
            return v.toString().toStdString();
    }
}

QVariant variantOf(const DefaultsValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return QVariant(*b);
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return QVariant(static_cast<qint64>(*i));
    if (const double* d = std::get_if<double>(&value)) return QVariant(*d);
    return QVariant(qtString(std::get<std::string>(value)));
}

// Missing folders on the way to the file are made owner-only, as the XDG rules ask; existing
// ones are left as they are.
void makeFolders(const std::string& dir) {
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0 || errno != ENOENT) return;
    const auto slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    makeFolders(dir.substr(0, slash));
    ::mkdir(dir.c_str(), 0700);
}

// QSettings writes a new file and renames it over the old one, taking the old file's mode; a
// first file made here with 0600 means no write ever leaves the settings readable by others.
void makeOwnerOnlyFile(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Also tightens a file that another tool wrote. A link in the file's place is left alone.
void tightenFileMode(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd.get(), 0600);
}

}  // namespace

class QSettingsDefaultsStore::Settings final : public QSettings {
public:
    Settings(QSettingsDefaultsStore& owner, const QString& path)
        : QSettings(path, QSettings::IniFormat), owner_(owner) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            (void)owner_.sync();  // a failure shows again at the next explicit sync
            return true;
        }
        return QSettings::event(e);
    }

private:
    QSettingsDefaultsStore& owner_;
};

QSettingsDefaultsStore::QSettingsDefaultsStore(std::string path)
    : path_(std::move(path)), settings_(std::make_unique<Settings>(*this, qtString(path_))) {
    tightenFileMode(path_);
}

QSettingsDefaultsStore::~QSettingsDefaultsStore() { (void)sync(); }

std::optional<DefaultsValue> QSettingsDefaultsStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const QString k = qtString(key);
    if (!settings_->contains(k)) return std::nullopt;
    return defaultsValueOf(settings_->value(k));
}

void QSettingsDefaultsStore::setObject(const std::string& key, const DefaultsValue& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(qtString(key), variantOf(value));
    dirty_ = true;
}

void QSettingsDefaultsStore::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    const QString k = qtString(key);
    // QSettings takes an empty key as "everything"; no entry is named that.
    if (k.isEmpty() || !settings_->contains(k)) return;
    settings_->remove(k);
    dirty_ = true;
}

Status QSettingsDefaultsStore::sync() {
    std::lock_guard lock(mutex_);
    return syncLocked();
}

Status QSettingsDefaultsStore::syncLocked() {
    if (!dirty_) {
        // Nothing of ours to write: QSettings still reads the file again when another program
        // (korvane settings, korvane schedule set) has replaced it since.
        settings_->sync();
        return {};
    }
    makeOwnerOnlyFile(path_);
    settings_->sync();
    tightenFileMode(path_);
    if (settings_->status() == QSettings::AccessError) {
        return Error{EACCES, "Writing the settings to " + path_ + " failed"};
    }
    dirty_ = false;
    return {};
}

}  // namespace korvane::desktop
