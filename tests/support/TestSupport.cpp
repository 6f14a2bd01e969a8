/*
 * Gives tests small building blocks over the file system, the process's state and colours, and
 * prints Qt values in failure output. New paths start at the folder HOME names and end in a fresh
 * UUID, so tests running side by side do not collide. Reading a mode, reading a file and writing
 * one report failure through their result (-1, empty bytes or false) rather than by throwing.
 */
#include "TestSupport.h"

#include <QPointF>
#include <QRectF>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

QString privateRoot() { return QString::fromLocal8Bit(std::getenv("HOME")); }

bool runsAsRoot() { return ::geteuid() == 0; }

QString freshSuiteName() {
    return QStringLiteral("local.vantrel.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

int posixMode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return -1;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: a regular
    // file's 0100600 becomes 0600.
    return int(status.st_mode & 07777);
}

QString uniquePath(const QString& prefix) {
    return privateRoot() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString newFolder(const QString& prefix) {
    const QString folder = uniquePath(prefix);
    QDir().mkpath(folder);
    return folder;
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The chmod sets the exact bits, which the umask could narrow when open creates the file. It runs
// while the file is still open, so even a mode without write permission does not stop buffered
// bytes from going out on close.
bool writeFile(const QString& path, const QByteArray& bytes, int mode) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

int threadsNamed(const QByteArray& name) {
    // The kernel keeps at most 15 bytes of a thread's name, so a longer name matches none; comm
    // ends in a newline, hence the trimming.
    int count = 0;
    // A thread that ends meanwhile has no name to read.
    for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (fileContents(QStringLiteral("/proc/self/task/%1/comm").arg(thread)).trimmed() == name) ++count;
    return count;
}

ScopedUmask::ScopedUmask(unsigned mask) : m_saved(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(m_saved); }

QImage solidImage(int width, int height, const QColor& colour, const QColorSpace& space) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(space);
    image.fill(colour);
    return image;
}

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Alpha counts too: at tolerance 2, 100 and 102 match but 100 and 103 do not.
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
