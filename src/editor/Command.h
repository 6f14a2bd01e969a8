#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

class QObject;

// Every command a menu item, toolbar item, control or shortcut can run. Its
// raw value is the command's stable name: the object name of the menu items
// and controls that run it, which the check suites and tests look items up
// by. The application's command table runs each.
class Command {
public:
    enum Case {
        // Captures and the application's windows.
        captureFull,
        captureArea,
        captureWindow,
        captureSmart,
        showEditor,
        showShortcuts,
        openTestImage,
        showFixture,
        closeWindow,
        revealLog,
        about,
        reportProblem,
        checkForUpdates,
        quit,
        runBenchmark,
        runShortBenchmark,
        stopBenchmark,
        selectBackendMenu,
        changeBackend,
        // Tools and styles.
        changeTool,
        changeToolFromRail,
        changeArrowColour,
        changeArrowWidth,
        changeTextSize,
        changeCounterSize,
        restartCounters,
        changeShapeFill,
        changeSpotlightBorder,
        changeSpotlightRadius,
        changeShapeOpacity,
        editSelectedText,
        // Edits and history.
        crop,
        undoEdit,
        redoEdit,
        resetCrop,
        deleteArrow,
        cutText,
        selectAllText,
        // Zoom and the selection read-out.
        fit,
        actualSize,
        zoomIn,
        zoomOut,
        zoomSelection,
        changeMeasurementUnits,
        // Into and out of the editor.
        openImageFile,
        pasteImage,
        cancelClipboardRead,
        copyImage,
        copyCanvasImage,
        saveImage,
        saveAs,
    };
    static constexpr size_t count = saveAs + 1;

    constexpr Command(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<Command, count>& allCases();
    static std::optional<Command> fromRawValue(QStringView rawValue);
    QString rawValue() const;

    // Marks item as one that runs this command; of reads the mark back
    // (nothing for an unmarked item). The object name stays the caller's.
    void mark(QObject& item) const;
    static std::optional<Command> of(const QObject& item);

private:
    Case m_value;
};
