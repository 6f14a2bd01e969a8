/*
 * Ties each command to a fixed text name and to the widget or action that runs it. rawValue reads
 * the name from a table by enum position, and fromRawValue searches the cases for it. mark stores
 * that name on an object as a dynamic property, and of turns it back into a Command.
 */
#include "editor/Command.h"

#include "document/RawValues.h"

#include <QObject>
#include <QVariant>

namespace {

// Indexed by the enum's value, so the order must match Command::Case exactly: captureArea is 1 and
// reads the second entry. An entry left out would still compile, shift the later names and leave a
// null pointer at the end.
constexpr std::array<const char16_t*, Command::count> names{
    u"captureFull",
    u"captureArea",
    u"captureWindow",
    u"captureSmart",
    u"showEditor",
    u"showShortcuts",
    u"openTestImage",
    u"showFixture",
    u"closeWindow",
    u"revealLog",
    u"about",
    u"reportProblem",
    u"checkForUpdates",
    u"quit",
    u"runBenchmark",
    u"runShortBenchmark",
    u"stopBenchmark",
    u"selectBackendMenu",
    u"changeBackend",
    u"changeTool",
    u"changeToolFromRail",
    u"changeArrowColour",
    u"changeArrowWidth",
    u"changeTextSize",
    u"changeCounterSize",
    u"restartCounters",
    u"changeShapeFill",
    u"changeSpotlightBorder",
    u"changeSpotlightRadius",
    u"changeShapeOpacity",
    u"editSelectedText",
    u"crop",
    u"undoEdit",
    u"redoEdit",
    u"resetCrop",
    u"deleteArrow",
    u"cutText",
    u"selectAllText",
    u"fit",
    u"actualSize",
    u"zoomIn",
    u"zoomOut",
    u"zoomSelection",
    u"changeMeasurementUnits",
    u"openImageFile",
    u"pasteImage",
    u"cancelClipboardRead",
    u"copyImage",
    u"copyCanvasImage",
    u"saveImage",
    u"saveAs",
};

// The dynamic property that carries an item's command.
constexpr char commandProperty[] = "command";

} // namespace

const std::array<Command, Command::count>& Command::allCases() {
    // Built on the first call and kept, so the returned reference stays good.
    static const auto cases = casesInOrder<Command, count>();
    return cases;
}

std::optional<Command> Command::fromRawValue(QStringView rawValue) { return caseWithRawValue(allCases(), rawValue); }

QString Command::rawValue() const { return QString::fromUtf16(names[m_value]); }

void Command::mark(QObject& item) const { item.setProperty(commandProperty, rawValue()); }

std::optional<Command> Command::of(const QObject& item) {
    const QVariant name = item.property(commandProperty);
    // An object without the property gives an invalid QVariant, which ends here instead of being
    // looked up as an empty name.
    return name.isValid() ? fromRawValue(name.toString()) : std::nullopt;
}
