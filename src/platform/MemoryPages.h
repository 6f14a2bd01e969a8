#pragma once

#include <cstddef>

namespace MemoryPages {

// Makes every page of a writable mapping present now, in one call, instead
// of one fault at a time as it is first written: on a virtual machine a
// fault can cost more than writing its page. Kernels before 5.14 refuse,
// and then the pages come one by one as before.
void makePresent(const void* start, std::size_t bytes);

} // namespace MemoryPages
