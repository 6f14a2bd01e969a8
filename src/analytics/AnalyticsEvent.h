#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What happened, in usage analytics' closed vocabulary. The raw value is the
// wire name the analytics service receives; no other event name exists.
class AnalyticsEvent {
public:
    enum Case {
        launch,
        session,
        quit,
        firstSeen,
        version,
        captureStart,
        captureEnd,
        captureCancel,
        captureFail,
        captureReject,
        selection,
        selectionEnd,
        guides,
        document,
        editor,
        edit,
        tool,
        navigation,
        exportStart,
        exportEnd,
        exportFail,
        exportCancel,
        importStart,
        importEnd,
        importFail,
        importCancel,
        settings,
        preference,
        preferenceFail,
        reportView,
        reportCreate,
        reportSubmit,
        reportSend,
        reportFail,
        updateEnd,
        updateFail,
        updateAvailable,
        updateCheck,
        updateReady,
        updateRestart,
        error,
        colour,
        validation,
    };

    constexpr AnalyticsEvent(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<AnalyticsEvent, 43>& allCases();
    // Exact, case-sensitive match of a wire name, else nothing.
    static std::optional<AnalyticsEvent> fromRawValue(QStringView rawValue);

    QString rawValue() const;

private:
    Case m_value;
};

size_t qHash(AnalyticsEvent event, size_t seed = 0);
