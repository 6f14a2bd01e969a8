#pragma once

#include "document/CaptureFileFormat.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Where a finished capture goes.
class CaptureOutput {
public:
    enum Case { clipboard, folder, both, editor };

    constexpr CaptureOutput(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<CaptureOutput, 4>& allCases();
    static std::optional<CaptureOutput> fromRawValue(QStringView rawValue);

    QString rawValue() const;
    QString title() const;
    bool copiesToClipboard() const { return m_value == clipboard || m_value == both; }
    bool savesToFolder() const { return m_value == folder || m_value == both; }

private:
    Case m_value;
};

// The complete instruction for delivering one capture, which the
// preferences build for each capture action.
struct CaptureDelivery {
    CaptureOutput output = CaptureOutput::clipboard;
    bool openEditor = false;
    // Absolute path of the save folder; empty when none is chosen.
    std::optional<QString> folder;
    CaptureFileFormat format = CaptureFileFormat::png;
    // The capture is pasted into the field the user typed in.
    bool requestsPaste = false;
    // Whether folder is the default one, which a save makes when it is
    // missing; a folder the user chose is never made again.
    bool folderIsDefault = false;
};

size_t qHash(CaptureOutput output, size_t seed = 0);
