#pragma once

class QByteArray;

// How much inflating a PNG asks of its decoder. The decoder inflates every
// byte of the pixel stream, also what lies beyond the rows the image needs,
// and every compressed text and profile chunk, so a small file can cost
// seconds to read; and it makes strings of all text, plain or inflated, as
// it reads the header. This scan bounds that work in proportion to the image.
namespace PngInflation {

// What of a PNG passes its bound: its pixel stream, or the chunks the
// decoder keeps besides the pixels, the last one counted being text or other
// metadata.
enum class Overrun { none, pixels, text, metadata };

// Whether data is a PNG whose pixel stream inflates to more than twice the
// filtered rows its header declares plus 64 KiB, or whose chunks the decoder
// keeps (text: tEXt, zTXt, iTXt; profile iCCP; eXIf, sPLT, pCAL, sCAL) hold
// more than ImageBudget::maxMetadataBytes in all, the compressed ones counted as they
// inflate, the plain ones as they are. The pixel stream of an image over the
// pixel budget is left unread, as the budget check refuses it from its
// header. The scan stops as soon as a bound is passed and keeps none of the
// output. Anything else (not a PNG, a damaged header or stream) is none,
// left for the decoder to judge.
Overrun overrunOf(const QByteArray& data);

} // namespace PngInflation
