#include "TestSupport.h"

#include <QPointF>
#include <QRectF>

#include <QFile>
#include <QUuid>

#include <cstdlib>
#include <sys/stat.h>

namespace TestSupport {

QString privateRoot() { return QString::fromLocal8Bit(std::getenv("HOME")); }

QString freshSuiteName() {
    return QStringLiteral("local.vantrel.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

int posixMode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return -1;
    return int(status.st_mode & 07777);
}

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace TestSupport

void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }

void PrintTo(const QPointF& value, std::ostream* out) { *out << '(' << value.x() << ", " << value.y() << ')'; }

void PrintTo(const QRectF& value, std::ostream* out) {
    *out << '(' << value.x() << ", " << value.y() << ", " << value.width() << ", " << value.height() << ')';
}

void PrintTo(const QColor& value, std::ostream* out) {
    *out << "rgba(" << value.red() << ", " << value.green() << ", " << value.blue() << ", " << value.alpha() << ')';
}
