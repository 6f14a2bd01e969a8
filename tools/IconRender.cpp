// Draws the application's icon from the tray glyph while the project
// builds, so the two never differ: the glyph in white on a rounded tile, as
// a scalable SVG and as PNGs, in an icon theme's folders.
//
//   vantrel-icon-render GLYPH.svg FOLDER NAME SIZE...
//
// writes FOLDER/scalable/apps/NAME.svg and, for each SIZE,
// FOLDER/SIZExSIZE/apps/NAME.png. Exit status 1, with the reason on standard
// error, when the glyph cannot be read or a file cannot be written.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>
#include <stdexcept>

namespace {

// The icon's design square, its tile and the square the glyph is fitted into.
constexpr double side = 128;
constexpr QRectF tile{8, 8, 112, 112};
constexpr double tileRadius = 26;
constexpr QRectF glyphBox{24, 24, 80, 80};
const QString tileColour = QStringLiteral("#2b6cd6");
const QString ink = QStringLiteral("#ffffff");

// The glyph is a template image: whatever it paints, stroke or fill, is
// drawn in the ink it is given, here white.
void copyAttributes(const QXmlStreamAttributes& attributes, QXmlStreamWriter& writer, bool root) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringView name = attribute.qualifiedName();
        if (name == u"style")
            throw std::runtime_error("the glyph's colours must be attributes (stroke, fill), not a style");
        if (root && (name.startsWith(u"xmlns") || name == u"viewBox" || name == u"width" || name == u"height"))
            continue;
        const bool painted = (name == u"stroke" || name == u"fill") && attribute.value() != u"none";
        writer.writeAttribute(name.toString(), painted ? ink : attribute.value().toString());
    }
}

// The transform that fits the glyph's view box into glyphBox.
QString glyphTransform(const QXmlStreamAttributes& root) {
    const QStringList view = root.value(QStringLiteral("viewBox")).toString().split(u' ', Qt::SkipEmptyParts);
    if (view.size() != 4 || view[2].toDouble() <= 0 || view[2] != view[3])
        throw std::runtime_error("the glyph needs a square viewBox");
    const double scale = glyphBox.width() / view[2].toDouble();
    return QStringLiteral("translate(%1 %2) scale(%3)")
        .arg(glyphBox.x() - view[0].toDouble() * scale)
        .arg(glyphBox.y() - view[1].toDouble() * scale)
        .arg(scale);
}

// The glyph's drawing inside a group that places and inks it, over the tile.
QByteArray iconSvg(const QByteArray& glyph) {
    QXmlStreamReader reader(glyph);
    reader.setNamespaceProcessing(false);
    if (!reader.readNextStartElement() || reader.name() != u"svg") throw std::runtime_error("the glyph is no SVG");
    QByteArray icon;
    QXmlStreamWriter writer(&icon);
    writer.setAutoFormatting(true);
    writer.writeStartElement(QStringLiteral("svg"));
    writer.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
    for (const char* name : {"width", "height"})
        writer.writeAttribute(QLatin1String(name), QString::number(side));
    writer.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %1").arg(side));
    writer.writeEmptyElement(QStringLiteral("rect"));
    writer.writeAttribute(QStringLiteral("x"), QString::number(tile.x()));
    writer.writeAttribute(QStringLiteral("y"), QString::number(tile.y()));
    writer.writeAttribute(QStringLiteral("width"), QString::number(tile.width()));
    writer.writeAttribute(QStringLiteral("height"), QString::number(tile.height()));
    writer.writeAttribute(QStringLiteral("rx"), QString::number(tileRadius));
    writer.writeAttribute(QStringLiteral("fill"), tileColour);
    writer.writeStartElement(QStringLiteral("g"));
    writer.writeAttribute(QStringLiteral("transform"), glyphTransform(reader.attributes()));
    copyAttributes(reader.attributes(), writer, true);
    // Everything inside the glyph's root, as it is, up to the root's end.
    for (int depth = 0; depth >= 0 && !reader.atEnd();) {
        reader.readNext();
        if (reader.isStartElement()) {
            writer.writeStartElement(reader.qualifiedName().toString());
            copyAttributes(reader.attributes(), writer, false);
            ++depth;
        } else if (reader.isEndElement() && depth-- > 0) {
            writer.writeEndElement();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            writer.writeCharacters(reader.text().toString());
        }
    }
    if (reader.hasError()) throw std::runtime_error(reader.errorString().toStdString());
    writer.writeEndDocument();
    return icon.trimmed() + '\n';
}

QImage rendered(const QByteArray& svg, int size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) throw std::runtime_error("the icon's SVG cannot be drawn");
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode a PNG");
    return png;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: vantrel-icon-render GLYPH.svg FOLDER NAME SIZE...\n", stderr);
        return 1;
    }
    try {
        QFile glyph(QString::fromLocal8Bit(argv[1]));
        if (!glyph.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + std::string(argv[1]));
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const QString name = QString::fromLocal8Bit(argv[3]);
        const QByteArray svg = iconSvg(glyph.readAll());
        write(QStringLiteral("%1/scalable/apps/%2.svg").arg(folder, name), svg);
        for (int i = 4; i < argc; ++i) {
            const int size = QByteArray(argv[i]).toInt();
            if (size <= 0) throw std::runtime_error("no icon size: " + std::string(argv[i]));
            write(QStringLiteral("%1/%2x%2/apps/%3.png").arg(folder).arg(size).arg(name), pngOf(rendered(svg, size)));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantrel-icon-render: %s\n", error.what());
        return 1;
    }
    return 0;
}
