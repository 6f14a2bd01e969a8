#pragma once

// Thrown out of a co_await whose wait was abandoned: the object whose code
// follows the wait is gone (see Resumption.h). It unwinds the coroutine and
// every task awaiting it. It derives from no std::exception on purpose, so
// that a coroutine's catch (const std::exception&) lets it pass and no
// handler runs on for an owner that is gone.
class WaitAbandoned final {};
