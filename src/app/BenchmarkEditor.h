#pragma once

#include "app/SaveFirstPrompt.h"

#include <QString>

#include <functional>
#include <optional>

class QImage;

// What the capture benchmark asks of the editor: each capture shown as its
// document, the editor at the end, and leave to replace the document.
class BenchmarkEditor {
public:
    // A benchmark capture as the editor's document, its first draw timed
    // from start when given.
    virtual void showBenchmarkCapture(const QImage& image, std::optional<double> start, const QString& captureID,
                                      double captureMs) = 0;
    virtual void showEditor() = 0;
    // Runs then once the editor's document may be replaced, asking first
    // when it holds unsaved edits.
    virtual void askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) = 0;

protected:
    ~BenchmarkEditor() = default;
};
