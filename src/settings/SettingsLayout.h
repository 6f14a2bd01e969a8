#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;
class SettingsStack;

// The builders every Settings page is made of, so all pages share one look:
// a page is a title, a subtitle and sections; a section is a titled, rounded
// box of rows and notes. A separator line goes before every row that is not
// the first view of its section; notes get none.
namespace SettingsLayout {

// The colour of a line that reports a failure.
extern const QColor failureColour;

// A page stack: the title, then the subtitle 8 below it, then 20 to the
// first section; every later view follows at 12.
SettingsStack* makePage(const QString& title, const QString& subtitle);
QLabel* pageTitle(const QString& text);
// Appends a section title and its box to the page; returns the box's stack.
SettingsStack* section(const QString& title, SettingsStack* page);
// Appends one row: the label (and the wrapping detail under it) beside the
// control. The control keeps its width; the texts give way first.
QWidget* addRow(const QString& label, QWidget* control, SettingsStack* section, const QString& detail = {});
// A hidden wrapping line in the failure colour under a row's label, for
// saying why the row's control could not do what was asked.
QLabel* addRowProblem(QWidget* row);
// Gives a label the failure colour or the secondary text colour.
void setFailureColour(QLabel* label, bool failure);
// Appends a wrapping note, 8 below the view before it.
QLabel* addNote(const QString& text, SettingsStack* stack);

// A label in the secondary text colour at a pixel size, wrapping or not.
QLabel* secondaryLabel(const QString& text, int pixelSize, bool wrapping);
// The system font at a pixel size and weight.
QFont font(int pixelSize, int weight);

} // namespace SettingsLayout
