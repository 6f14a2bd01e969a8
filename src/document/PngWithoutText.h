#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

// An encoded image read as it is, but for the text chunks of a PNG (tEXt,
// zTXt, iTXt), which are left out: Qt's reader keeps every text of a PNG as
// a string of the image, the compressed ones inflated, for as long as the
// image lives, and the document keeps no text. Whatever is not a PNG, and
// what follows a damaged chunk, is read unchanged, for the decoder to judge.
class PngWithoutText : public QIODevice {
public:
    // data must outlive the device.
    explicit PngWithoutText(const QByteArray& data);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* out, qint64 maximum) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // A run of data that is read: where it starts in what is read, where in
    // data, and how long it is.
    struct Piece {
        qint64 start;
        qsizetype offset;
        qsizetype length;
    };
    void keep(qsizetype offset, qsizetype length);

    const QByteArray& m_data;
    QList<Piece> m_pieces;
    qint64 m_size = 0;
};
