#pragma once

#include "document/CaptureOutput.h"
#include "hotkeys/CaptureAction.h"
#include "settings/AppAppearance.h"

#include <QString>

#include <memory>
#include <optional>

class DefaultsStore;

// The typed front of the user's settings. It keeps no copy of any value:
// every read goes to the store, so a value written through any path is seen
// at once. Every setter throws LabError when the settings cannot be saved,
// and then changes nothing. Watchers of the settings connect to
// defaults()->changed, which every write through any path raises. Main
// thread only.
class Preferences {
public:
    // Keys of the switches, which the Settings window writes by name.
    static inline const QString autoOpenKey = QStringLiteral("autoOpen");
    static inline const QString copyOnEscapeKey = QStringLiteral("copyOnEscape");
    static inline const QString trimShadowKey = QStringLiteral("trimShadow");
    static inline const QString notchFeedbackKey = QStringLiteral("notchFeedback");
    static inline const QString smartCaptureKey = QStringLiteral("experimentalSmartCapture");

    // Keeps the store and registers its defaults in it.
    explicit Preferences(std::shared_ptr<DefaultsStore> defaults);

    const std::shared_ptr<DefaultsStore>& defaults() const { return m_defaults; }

    // The global destination; without a usable stored value, "autoCopy" decides.
    CaptureOutput captureOutput() const;
    // Writes "captureOutput" and "autoCopy" together, in one write.
    void setCaptureOutput(CaptureOutput output);
    bool autoCopy() const;
    // Switches the clipboard half of the output and keeps its folder half.
    void setAutoCopy(bool autoCopy);

    // The per-mode override of the action's base action, if any.
    std::optional<CaptureOutput> outputOverride(CaptureAction action) const;
    // Nothing removes the override.
    void setOutputOverride(std::optional<CaptureOutput> output, CaptureAction action);

    CaptureFileFormat captureFileFormat() const;
    void setCaptureFileFormat(CaptureFileFormat format);

    // The save folder is read as stored, without a look at it: it may be
    // gone, or on a file system that does not answer, which only a look off
    // the main thread finds out (capture/SaveFolder).
    //
    // The chosen save folder, an absolute path; nothing when none is chosen
    // or what is stored names no absolute path.
    std::optional<QString> bookmarkedSaveFolder() const;
    // The chosen folder when one is chosen (nothing when what is stored names
    // none, never a silent fallback), else the desktop's download folder
    // (XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads), which need not
    // exist yet.
    std::optional<QString> saveFolder() const;
    // Whether no folder is chosen, so saves go into the download folder and
    // make it when it is missing.
    bool savesIntoDefaultFolder() const;
    // Remembers folder as its absolute path without looking at it: the
    // caller has found it to be a folder, off the main thread. Throws
    // LabError and keeps the previous choice when folder is empty.
    void setSaveFolder(const QString& folder);

    // Where the image of a capture started by this action goes. The paste-back
    // fields are left for the capture workflow.
    CaptureDelivery delivery(CaptureAction action) const;

    bool autoOpen() const;
    void setAutoOpen(bool value);
    bool copyOnEscape() const;
    void setCopyOnEscape(bool value);
    bool trimShadow() const;
    void setTrimShadow(bool value);
    bool notchFeedback() const;
    void setNotchFeedback(bool value);
    bool experimentalSmartCapture() const;
    void setExperimentalSmartCapture(bool value);

    AppAppearance appearanceMode() const;
    void setAppearanceMode(AppAppearance mode);

private:
    bool flag(const QString& key) const;

    std::shared_ptr<DefaultsStore> m_defaults;
};
