#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <ostream>
#include <string>

class QPointF;
class QRectF;

// Helpers shared by the unit tests.
namespace TestSupport {

// The private folder this test process runs in; HOME and the XDG folders
// point into it, so no test touches a user's real settings or files.
QString privateRoot();

// A settings suite name no other test uses.
QString freshSuiteName();

// The permission bits (for example 0600) of a file or folder.
int posixMode(const QString& path);

// The colour of one pixel, column x and row y from the top left.
QColor pixel(const QImage& image, int x, int y);

// Whether two colours differ by at most tolerance (0–255) per channel.
bool near(const QColor& a, const QColor& b, int tolerance);

// Names a parameterised test case after its row's name field.
struct RowName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

} // namespace TestSupport

// Readable failure output for Qt value types.
void PrintTo(const QString& value, std::ostream* out);
void PrintTo(const QPointF& value, std::ostream* out);
void PrintTo(const QRectF& value, std::ostream* out);
void PrintTo(const QColor& value, std::ostream* out);
