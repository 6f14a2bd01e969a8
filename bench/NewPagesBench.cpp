// What memory a process has not used before costs on this machine, against
// memory it keeps: the first write of each new 4 KB page (from one thread and
// from every core at once), and the kernel's first read of a page the
// process wrote, as when a PNG goes to the X server. A capture's first encode
// and first send meet new pages; later ones reuse kept buffers. Counters give
// microseconds per page. On bare hardware a new page costs under a
// microsecond; on virtual machines with shadow page tables ten and more, and
// there the first capture after start is slower by its new pages times that.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t bufferBytes = 8 * 1024 * 1024;
constexpr std::size_t pageBytes = 4096;
constexpr double pages = double(bufferBytes / pageBytes);

using Clock = std::chrono::steady_clock;

char* mapNew() {
    void* memory = mmap(nullptr, bufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(memory);
}

// Writes the buffer from `threads` threads, each its own slice; seconds.
double write(char* buffer, int threads, char value) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    const std::size_t slice = bufferBytes / std::size_t(threads);
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([=] { std::memset(buffer + std::size_t(t) * slice, value, slice); });
    std::memset(buffer, value, slice);
    for (std::thread& worker : workers)
        worker.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times one iteration and adds it to the microseconds per page.
class PerPage {
public:
    explicit PerPage(benchmark::State& state) : m_state(state) {}
    ~PerPage() { m_state.counters["us_per_page"] = m_seconds * 1e6 / (pages * double(m_state.iterations())); }
    void add(double seconds) {
        m_state.SetIterationTime(seconds);
        m_seconds += seconds;
    }

private:
    benchmark::State& m_state;
    double m_seconds = 0;
};

// Argument: threads; 0 is every core this process may run on.
int threadsOf(const benchmark::State& state) {
    if (state.range(0) > 0) return int(state.range(0));
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return int(std::thread::hardware_concurrency());
    return CPU_COUNT(&cores);
}

void firstWrite(benchmark::State& state) {
    const int threads = threadsOf(state);
    PerPage perPage(state);
    for (auto _ : state) {
        char* buffer = mapNew();
        perPage.add(write(buffer, threads, 1));
        munmap(buffer, bufferBytes);
    }
}

void keptWrite(benchmark::State& state) {
    const int threads = threadsOf(state);
    char* buffer = mapNew();
    write(buffer, threads, 0);
    char value = 1;
    {
        PerPage perPage(state);
        for (auto _ : state)
            perPage.add(write(buffer, threads, value++));
    }
    munmap(buffer, bufferBytes);
}

// A socket whose other end a thread empties, as the X server does.
class DrainedSocket {
public:
    DrainedSocket() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_ends) != 0) throw std::runtime_error("socketpair failed");
        m_drain = std::thread([this] {
            std::vector<char> sink(1 << 16);
            while (read(m_ends[1], sink.data(), sink.size()) > 0) {
            }
        });
    }
    ~DrainedSocket() {
        close(m_ends[0]);
        m_drain.join();
        close(m_ends[1]);
    }
    // Sends the buffer; seconds.
    double send(const char* buffer) {
        const Clock::time_point start = Clock::now();
        for (std::size_t sent = 0; sent < bufferBytes;) {
            const ssize_t written = ::write(m_ends[0], buffer + sent, bufferBytes - sent);
            if (written <= 0) throw std::runtime_error("send failed");
            sent += std::size_t(written);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    int m_ends[2];
    std::thread m_drain;
};

void firstSend(benchmark::State& state) {
    DrainedSocket socket;
    PerPage perPage(state);
    for (auto _ : state) {
        char* buffer = mapNew();
        write(buffer, 1, 1);
        perPage.add(socket.send(buffer));
        munmap(buffer, bufferBytes);
    }
}

void keptSend(benchmark::State& state) {
    DrainedSocket socket;
    char* buffer = mapNew();
    write(buffer, 1, 1);
    socket.send(buffer);
    {
        PerPage perPage(state);
        for (auto _ : state)
            perPage.add(socket.send(buffer));
    }
    munmap(buffer, bufferBytes);
}

} // namespace

BENCHMARK(firstWrite)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(keptWrite)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(firstSend)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(keptSend)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
