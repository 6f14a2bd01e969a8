#pragma once

#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest-printers.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

class QPointF;
class QRectF;

// Helpers shared by the unit tests.
namespace TestSupport {

// How long a test waits for a state it expects before it fails, in
// milliseconds: far longer than the state takes even on a machine whose every
// core is busy, so that it only bounds how long a failing test runs.
inline constexpr int stateDeadline = 30000;

// How many times longer this build takes for the same work than a plain
// build: AddressSanitizer's checks on every access cost about that. A test
// of a bound the user meets allows this build that much more.
#if __has_feature(address_sanitizer)
inline constexpr int buildSlowdown = 3;
#else
inline constexpr int buildSlowdown = 1;
#endif

// The private folder this test process runs in; HOME and the XDG folders
// point into it, so no test touches a user's real settings or files.
QString privateRoot();

// Whether this process runs as root: only root acts as another user (setuid,
// setpriv), hands a file to one (chown) or mounts a file system. A test that
// needs one of these skips without it, with SKIP_UNLESS_ROOT.
bool runsAsRoot();

// A settings suite name no other test uses.
QString freshSuiteName();

// The permission bits (for example 0600) of a file or folder.
int posixMode(const QString& path);

// A path under the private root that nothing has used: prefix followed by a
// new UUID. newFolder also makes the folder.
QString uniquePath(const QString& prefix);
QString newFolder(const QString& prefix);

// The bytes of a file; empty when it cannot be read.
QByteArray fileContents(const QString& path);

// Puts bytes into the file at path, made or emptied, with the given
// permission bits, making missing folders; false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0644);

// The names in a folder, hidden ones included.
QStringList folderEntries(const QString& folder);

// How many threads of this process carry name, as /proc shows them.
int threadsNamed(const QByteArray& name);

// Sets the process's umask for as long as it lives, so file modes can be
// checked whatever umask the tests were started with.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned m_saved;
};

// A premultiplied ARGB32 image of one colour, in sRGB unless space says otherwise.
QImage solidImage(int width, int height, const QColor& colour = Qt::white,
                  const QColorSpace& space = QColorSpace(QColorSpace::SRgb));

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

// A row of a table of cases: a class whose name field says which case it is.
template <typename Row>
concept NamedRow = std::is_class_v<Row> && !std::is_const_v<Row> && requires(const Row& row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

} // namespace TestSupport

// GoogleTest writes a test's row into its failure lines and its listing
// ("GetParam() = ..."), as the row's bytes unless a printer is found for it.
// A row prints as its name. A PrintTo beside each row would be found only in
// that row's own namespace, mostly a file's anonymous one; this one printer
// reaches every row, wherever it is declared.
template <TestSupport::NamedRow Row>
class testing::internal::UniversalPrinter<Row> {
public:
    static void Print(const Row& row, std::ostream* out) { *out << std::string_view(row.name); }
};

// Skips the rest of the test unless it runs as root, naming what for:
// SKIP_UNLESS_ROOT("act as another user (setpriv)").
#define SKIP_UNLESS_ROOT(what)                                                                                         \
    if (!TestSupport::runsAsRoot()) GTEST_SKIP() << "needs root (sudo scripts/test) to " << (what)

// Readable failure output for Qt value types.
void PrintTo(const QString& value, std::ostream* out);
void PrintTo(const QPointF& value, std::ostream* out);
void PrintTo(const QRectF& value, std::ostream* out);
void PrintTo(const QColor& value, std::ostream* out);
