#pragma once

class QByteArray;

// How much inflating a PNG asks of its decoder. The decoder inflates every
// byte of the pixel stream, also what lies beyond the rows the image needs,
// and every compressed text and profile chunk, so a small file can cost
// seconds to read; and it makes strings of all text, plain or inflated, as
// it reads the header. This scan bounds that work in proportion to the image.
namespace PngInflation {

// Whether data is a PNG whose pixel stream inflates to more than twice the
// filtered rows its header declares plus 64 KiB, or whose text and profile
// chunks (tEXt, zTXt, iTXt, iCCP) hold more than 16 MiB in all, the
// compressed ones counted as they inflate, the plain ones as they are. The
// pixel stream of an image over the pixel budget is left unread, as the
// budget check refuses it from its header. The scan stops as soon as a bound
// is passed and keeps none of the output.
// Anything else (not a PNG, a damaged header or stream) is false, left for
// the decoder to judge.
bool overrunsImage(const QByteArray& data);

} // namespace PngInflation
