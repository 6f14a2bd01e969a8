/*
 * Builds inputs from fixed seeds, compresses them to raw deflate with libdeflate and checks how
 * letAnotherFollow edits the result in place. One suite opens streams so that more data can
 * follow, then inflates them with zlib, a decoder independent of the compressor. The other hands
 * over data that is not exactly one finished stream and expects false with the bytes untouched.
 * Inputs come from row tables whose functions run inside each test, so the large buffers exist
 * only while that test needs them.
 */
#include "document/PngEncoderDeflate.h"

#include "TestSupport.h"
#include "ZlibInflate.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <functional>
#include <memory>

namespace {

// Noise that deflate cannot shrink, which leads the compressor to stored blocks; the same seed
// gives the same bytes on each run.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& byte : out)
        byte = char(random.bounded(256u));
    return out;
}

// Numbered lines of a few words: what a dynamic Huffman block is made for.
QByteArray text(qsizetype size, quint32 seed) {
    QByteArray out;
    QRandomGenerator random(seed);
    static const char* const words[] = {"capture ", "screen ", "window ", "arrow ", "pixel ", "export "};
    for (int line = 0; out.size() < size; ++line)
        out += QByteArray::number(line) + ": " + words[random.bounded(6)] + words[random.bounded(6)] + '\n';
    // The loop stops only once the size is reached or passed, so the last line may be cut in the
    // middle.
    out.truncate(size);
    return out;
}

// Text, noise and runs of zeros in turn, long enough for several blocks of
// each kind.
QByteArray mixed(qsizetype size, quint32 seed) {
    QByteArray out;
    // For 700,000 bytes the parts end at 150,000, 240,000, 440,000, 590,000, 680,000 and 880,000;
    // the cut then leaves 20,000 zeros of the last run. Adding the part number to the seed keeps
    // the second text from repeating the first.
    for (int part = 0; out.size() < size; ++part) {
        switch (part % 3) {
        case 0:
            out += text(150'000, seed + quint32(part));
            break;
        case 1:
            out += randomBytes(90'000, seed + quint32(part));
            break;
        default:
            out += QByteArray(200'000, '\0');
        }
    }
    out.truncate(size);
    return out;
}

QByteArray compress(const QByteArray& data, int level) {
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    // The bound covers the worst case at this level, so the call below cannot run out of room and
    // return 0; the array then shrinks to the bytes written.
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(compressor.get(), size_t(data.size()))),
                   Qt::Uninitialized);
    out.resize(qsizetype(libdeflate_deflate_compress(compressor.get(), data.constData(), size_t(data.size()),
                                                     out.data(), size_t(out.size()))));
    return out;
}

struct JoinRow {
    const char* name;
    // Rows with constant content ignore the seed.
    std::function<QByteArray(quint32 seed)> make;
};

class DeflateJoin : public testing::TestWithParam<std::tuple<JoinRow, int>> {};

// Three streams compressed on their own and joined decode as one stream
// holding the three inputs in order, at every compression level in use
// (0 stores everything, 12 is the slowest).
TEST_P(DeflateJoin, JoinedStreamsDecodeAsOne) {
    const auto& [row, level] = GetParam();
    QByteArray joined;
    QByteArray expected;
    for (quint32 piece = 0; piece < 3; ++piece) {
        // Seeds 1, 2 and 3 make the pieces differ where the row uses the seed, so pieces joined in
        // the wrong order would show.
        const QByteArray input = row.make(piece + 1);
        expected += input;
        // Bytes before the stream, as a chunk header would be, stay as they are.
        QByteArray held = "HEAD" + compress(input, level);
        // Even empty input compresses to at least one byte, so a bare "HEAD" means that
        // compression failed.
        ASSERT_GT(held.size(), 4);
        // The last piece keeps its final block; without it the joined stream would never report
        // its end.
        if (piece < 2) {
            ASSERT_TRUE(PngEncoderDeflate::letAnotherFollow(held, 4)) << "piece " << piece;
            ASSERT_TRUE(held.startsWith("HEAD"));
            // An empty stored block ends in length 0 and its complement, on a byte boundary where
            // the next stream can start. The explicit 4 is needed because the literal begins with
            // a zero byte.
            ASSERT_TRUE(held.endsWith(QByteArray("\x00\x00\xff\xff", 4)));
        }
        joined += held.mid(4);
    }
    // Negative window bits mean raw deflate in zlib's convention, with no header or checksum
    // around the data.
    const ZlibInflate::Result decoded = ZlibInflate::inflate(joined, -15);
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.leftOver, 0);
    EXPECT_EQ(decoded.data.size(), expected.size());
    EXPECT_TRUE(decoded.data == expected);
}

// On its own, a stream that another may follow decodes to the same bytes and
// has not ended.
TEST_P(DeflateJoin, AStreamLeftOpenKeepsItsBytes) {
    const auto& [row, level] = GetParam();
    const QByteArray input = row.make(9);
    QByteArray stream = compress(input, level);
    ASSERT_TRUE(PngEncoderDeflate::letAnotherFollow(stream, 0));
    const ZlibInflate::Result decoded = ZlibInflate::inflate(stream, -15);
    EXPECT_FALSE(decoded.complete);
    EXPECT_TRUE(decoded.data == input);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeflateJoin,
    testing::Combine(testing::Values(JoinRow{"empty", [](quint32) { return QByteArray(); }},
                                     JoinRow{"one_byte", [](quint32 seed) { return QByteArray(1, char(seed)); }},
                                     JoinRow{"text", [](quint32 seed) { return text(120'000, seed); }},
                                     JoinRow{"noise", [](quint32 seed) { return randomBytes(150'000, seed); }},
                                     JoinRow{"zeros", [](quint32) { return QByteArray(1'000'000, '\0'); }},
                                     JoinRow{"mixed", [](quint32 seed) { return mixed(700'000, seed); }}),
                     testing::Values(0, 1, 4, 12)),
    [](const testing::TestParamInfo<std::tuple<JoinRow, int>>& info) {
        // The level suffix keeps names unique, as in "text_level4", since each row runs at four
        // levels.
        return std::string(std::get<0>(info.param).name) + "_level" + std::to_string(std::get<1>(info.param));
    });

struct RefusalRow {
    const char* name;
    std::function<QByteArray()> make;
};

class DeflateJoinRefusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(DeflateJoinRefusal, LeavesTheBytesAsTheyWere) {
    QByteArray data = GetParam().make();
    // QByteArray copies on write, so this keeps the original bytes if the call changes data.
    const QByteArray before = data;
    EXPECT_FALSE(PngEncoderDeflate::letAnotherFollow(data, 0));
    EXPECT_TRUE(data == before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeflateJoinRefusal,
    testing::Values(RefusalRow{"nothing", [] { return QByteArray(); }},
                    RefusalRow{"cut_short", [] { return compress(text(50'000, 1), 4).chopped(1); }},
                    RefusalRow{"bytes_after_the_end", [] { return compress(text(50'000, 1), 4) + 'x'; }},
                    RefusalRow{"no_final_block",
                               [] {
                                   // Opening the stream once removes its final block, so the
                                   // test's own call is a second one on the same stream and must
                                   // be refused.
                                   QByteArray open = compress(text(50'000, 1), 4);
                                   PngEncoderDeflate::letAnotherFollow(open, 0);
                                   return open;
                               }},
                    // Final, block type 3, which deflate reserves.
                    RefusalRow{"reserved_block_type", [] { return QByteArray("\x07\x00", 2); }},
                    // Final stored block whose length and its complement disagree.
                    RefusalRow{"stored_length_mismatch", [] { return QByteArray("\x01\x02\x00\x00\x00xy", 7); }}),
    TestSupport::RowName());

} // namespace
