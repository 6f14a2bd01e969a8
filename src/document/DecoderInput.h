#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <stop_token>

// An encoded image as Qt's decoder reads it: without the texts Qt's reader
// would keep, and failing once the decode is given up. The reader keeps
// every text of a PNG (tEXt, zTXt, iTXt, the compressed ones inflated) as
// strings of the image for as long as the image lives, and the document
// keeps no text, so those are left out; the rest is read unchanged, also
// what follows a damaged chunk, for the decoder to judge. Once stop is
// requested every read fails, which ends a decoder that reads as it goes
// (PNG, GIF, TIFF) at its next read.
class DecoderInput : public QIODevice {
public:
    // data must outlive the device. Open it unbuffered, so that each of the
    // decoder's reads asks the device.
    DecoderInput(const QByteArray& data, std::stop_token stop);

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
    void keepPngWithoutText();
    void keep(qsizetype offset, qsizetype length);

    const QByteArray& m_data;
    std::stop_token m_stop;
    QList<Piece> m_pieces;
    qint64 m_size = 0;
};
