#pragma once

#include "document/CaptureFileFormat.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

class PasteBackTarget;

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

// The complete instruction for delivering one capture. The preferences build
// the fixed part; the capture workflow fills in the paste-back fields.
struct CaptureDelivery {
    CaptureOutput output;
    bool openEditor;
    // Absolute path of the save folder; empty when none is chosen.
    std::optional<QString> folder;
    CaptureFileFormat format;
    std::shared_ptr<PasteBackTarget> pasteTarget;
    std::optional<QString> pasteFallback;
    bool requestsPaste;
    // Whether folder is the default one, which a save makes when it is
    // missing; a folder the user chose is never made again.
    bool folderIsDefault;
};

size_t qHash(CaptureOutput output, size_t seed = 0);
