#pragma once

#include "workflow/SymbolGlyph.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;
class QRectF;
class Scheduler;

// What an image view showing a symbol holds: the symbol, the drawing effect
// in force on it (Draw On, Draw Off, or held undrawn) and a running Replace
// transition from the symbol it showed before.
class SymbolView {
public:
    enum class Effect { none, heldUndrawn, drawOn, drawOff };

    // Draw On at normal speed; faster speeds divide it.
    static constexpr double drawDuration = 0.5;
    // The Replace transition at normal speed.
    static constexpr double replaceDuration = 0.3;

    explicit SymbolView(const Scheduler& scheduler) : m_scheduler(scheduler) {}

    // The shown symbol's name; empty when there is no image.
    const QString& imageName() const { return m_name; }
    bool hasImage() const { return m_glyph.has_value(); }
    Effect effect() const { return m_effect; }

    // Shows the named symbol at once, ending any transition; a name we have
    // no glyph for leaves no image.
    void setImage(const QString& name);
    // Replaces the shown symbol through a cross-fade and scale.
    void replaceImage(const QString& name, double speed);
    void removeAllEffects();
    // The symbol stays undrawn until a Draw On.
    void holdUndrawn();
    void drawOn(double speed);
    // The symbol stays drawn off afterwards.
    void drawOff(double speed);

    // How much of the symbol is drawn at now, 0 to 1.
    double drawProgress(double now) const;
    bool isAnimating(double now) const;

    void paint(QPainter& painter, const QRectF& box, const QColor& colour, double now) const;

private:
    void startEffect(Effect effect, double speed);

    const Scheduler& m_scheduler;
    QString m_name;
    std::optional<SymbolGlyph> m_glyph;
    Effect m_effect = Effect::none;
    double m_effectStart = 0;
    double m_effectDuration = 0;
    // The transition from the previous symbol, while it runs.
    std::optional<SymbolGlyph> m_previous;
    double m_replaceStart = 0;
    double m_replaceDuration = 0;
};
