/*
 * Reads and writes the user's settings as typed values on top of a store that holds plain strings,
 * Booleans and bytes. A getter asks the store afresh and replaces a missing or unknown value with
 * a fallback, so an unrecognised entry does not reach callers as an error. The destination of a
 * capture lives in two keys, the full output and the older yes-or-no copy flag, which
 * setCaptureOutput() keeps in agreement. delivery() brings the separate settings together into the
 * one value that a capture is carried out with.
 */
#include "settings/Preferences.h"

#include "document/LabError.h"
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// These strings are the names under which values are kept, so changing one leaves the value a user
// already stored unread.
const QString captureOutputKey = QStringLiteral("captureOutput");
const QString autoCopyKey = QStringLiteral("autoCopy");
const QString fileFormatKey = QStringLiteral("captureFileFormat");
const QString saveFolderKey = QStringLiteral("saveFolderBookmark");
const QString appearanceKey = QStringLiteral("appearanceMode");

// The registered defaults; a stored value that is no Boolean reads as these too.
const QVariantMap& registeredDefaults() {
    using P = Preferences;
    // smartCaptureKey has no entry: flag() then gets an invalid QVariant from the map, whose
    // toBool() is false, so that switch starts off.
    static const QVariantMap defaults{
        {autoCopyKey, true},       {P::autoOpenKey, true},       {P::copyOnEscapeKey, true},
        {P::trimShadowKey, false}, {P::notchFeedbackKey, false},
    };
    return defaults;
}

// Keyed by the base action, so an action and its variants share one override. With a base raw
// value of 2 the key is "captureOutput.2".
QString overrideKey(CaptureAction action) {
    return QStringLiteral("captureOutput.%1").arg(action.baseAction().rawValue());
}

} // namespace

Preferences::Preferences(std::shared_ptr<DefaultsStore> defaults) : m_defaults(std::move(defaults)) {
    m_defaults->registerDefaults(registeredDefaults());
}

CaptureOutput Preferences::captureOutput() const {
    if (const auto stored = m_defaults->string(captureOutputKey)) {
        if (const auto output = CaptureOutput::fromRawValue(*stored)) return *output;
    }
    // A store that holds neither key ends here with the default of true for autoCopyKey, and so
    // gives the clipboard.
    return flag(autoCopyKey) ? CaptureOutput::clipboard : CaptureOutput::editor;
}

void Preferences::setCaptureOutput(CaptureOutput output) {
    // One write for both keys, so no reader sees a new output beside an old copy flag.
    m_defaults->setValues({{captureOutputKey, output.rawValue()}, {autoCopyKey, output.copiesToClipboard()}});
}

bool Preferences::autoCopy() const { return captureOutput().copiesToClipboard(); }

// Reads the folder half before it writes. Turning copying off makes "both" into "folder" and
// "clipboard" into "editor"; turning it on reverses each.
void Preferences::setAutoCopy(bool autoCopy) {
    const bool saves = captureOutput().savesToFolder();
    if (autoCopy) {
        setCaptureOutput(saves ? CaptureOutput::both : CaptureOutput::clipboard);
    } else {
        setCaptureOutput(saves ? CaptureOutput::folder : CaptureOutput::editor);
    }
}

std::optional<CaptureOutput> Preferences::outputOverride(CaptureAction action) const {
    const auto stored = m_defaults->string(overrideKey(action));
    if (!stored) return std::nullopt;
    // An unknown stored string counts as no override, so delivery() goes on to the global output.
    return CaptureOutput::fromRawValue(*stored);
}

void Preferences::setOutputOverride(std::optional<CaptureOutput> output, CaptureAction action) {
    // An invalid QVariant stands for "no override" in the store.
    m_defaults->set(overrideKey(action), output ? QVariant(output->rawValue()) : QVariant());
}

CaptureFileFormat Preferences::captureFileFormat() const {
    const auto stored = m_defaults->string(fileFormatKey);
    const auto format = stored ? CaptureFileFormat::fromRawValue(*stored) : std::nullopt;
    return format.value_or(CaptureFileFormat::png);
}

void Preferences::setCaptureFileFormat(CaptureFileFormat format) { m_defaults->set(fileFormatKey, format.rawValue()); }

// The chosen folder is stored as its absolute path, as UTF-8 bytes.
std::optional<QString> Preferences::bookmarkedSaveFolder() const {
    const auto stored = m_defaults->data(saveFolderKey);
    if (!stored) return std::nullopt;
    const QString path = QString::fromUtf8(*stored);
    // A relative path is refused because its meaning would depend on the directory the process
    // runs in.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    return path;
}

std::optional<QString> Preferences::saveFolder() const {
    // Tests whether a value is stored, not whether it is usable: a damaged choice must give
    // nothing instead of sending files to the download folder.
    if (m_defaults->data(saveFolderKey)) return bookmarkedSaveFolder();
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool Preferences::savesIntoDefaultFolder() const { return !m_defaults->data(saveFolderKey); }

void Preferences::setSaveFolder(const QString& folder) {
    if (folder.isEmpty()) throw LabError(QStringLiteral("The folder “” does not exist."));
    // The path is made absolute first and then tidied as text, so "/a/b/../c" is stored as "/a/c",
    // in the UTF-8 form that bookmarkedSaveFolder() decodes.
    m_defaults->set(saveFolderKey, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toUtf8());
}

CaptureDelivery Preferences::delivery(CaptureAction action) const {
    // The action's fixed output wins over the override, and the override over the global output.
    const CaptureOutput output = action.fixedOutput().value_or(outputOverride(action).value_or(captureOutput()));
    // Folder and format are filled in even when the output saves nothing. A paste action leaves
    // the editor closed whatever autoOpen() says.
    return CaptureDelivery{.output = output,
                           .openEditor = !action.isPaste() && autoOpen(),
                           .folder = saveFolder(),
                           .format = captureFileFormat(),
                           .requestsPaste = action.isPaste(),
                           .folderIsDefault = savesIntoDefaultFolder()};
}

bool Preferences::flag(const QString& key) const {
    // Falls back to the table itself when the store has no Boolean to give.
    return m_defaults->boolean(key).value_or(registeredDefaults().value(key).toBool());
}

bool Preferences::autoOpen() const { return flag(autoOpenKey); }
void Preferences::setAutoOpen(bool value) { m_defaults->set(autoOpenKey, value); }
bool Preferences::copyOnEscape() const { return flag(copyOnEscapeKey); }
void Preferences::setCopyOnEscape(bool value) { m_defaults->set(copyOnEscapeKey, value); }
bool Preferences::trimShadow() const { return flag(trimShadowKey); }
void Preferences::setTrimShadow(bool value) { m_defaults->set(trimShadowKey, value); }
bool Preferences::notchFeedback() const { return flag(notchFeedbackKey); }
void Preferences::setNotchFeedback(bool value) { m_defaults->set(notchFeedbackKey, value); }
bool Preferences::experimentalSmartCapture() const { return flag(smartCaptureKey); }
void Preferences::setExperimentalSmartCapture(bool value) { m_defaults->set(smartCaptureKey, value); }

AppAppearance Preferences::appearanceMode() const {
    const auto stored = m_defaults->string(appearanceKey);
    const auto mode = stored ? AppAppearance::fromRawValue(*stored) : std::nullopt;
    return mode.value_or(AppAppearance::system);
}

void Preferences::setAppearanceMode(AppAppearance mode) { m_defaults->set(appearanceKey, mode.rawValue()); }
