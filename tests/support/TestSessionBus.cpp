// Runs a command in a D-Bus session of its own and ends the session with
// everything it started: the bus daemon, the services the bus started for
// the command (the accessibility bus, the desktop portal and its backends,
// the keyring) and anything the command left running, daemons that went
// into the background included. Exits with the command's status (128 plus
// the signal that ended it).
//
//   test_session_bus [--no-bus] COMMAND [ARGUMENT...]
//
// With --no-bus the command gets no session bus at all (the address no D-Bus
// library opens, SessionBus::noBusAddress), and what it leaves running ends
// all the same.
//
// The command's tests get their private folder from here (VANTREL_TEST_ROOT,
// tests/support/TestMain.cpp), which goes once everything that could still
// write in it has ended, whatever names it holds; a folder that cannot be
// removed fails the run.
//
// The bus daemon, and so every service it starts, writes to /dev/null: a
// service still starting as the command ends never holds the command's
// output, which ctest reads until every writer has closed it. This process
// is a subreaper, so what the command and the services start stays among
// its descendants wherever it goes.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "test_session_bus: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(125);
}

// The parent of a process, from its stat line; 0 when it is gone.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The command name, in parentheses, may hold spaces and parentheses.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) != 2) return 0;
    return pid_t(parent);
}

// Every living descendant of this process.
std::vector<pid_t> descendants() {
    std::vector<std::pair<pid_t, pid_t>> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = pid_t(std::stol(name));
        if (const pid_t parent = parentOf(pid)) processes.emplace_back(pid, parent);
    }
    std::set<pid_t> found{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : processes)
            if (found.count(parent) && found.insert(pid).second) grew = true;
    }
    found.erase(getpid());
    return {found.begin(), found.end()};
}

void reapExited() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Waits up to bound for every descendant to end, reaping those that were
// this process's children; true when none is left.
bool awaitDescendants(std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
        reapExited();
        if (descendants().empty()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void signalDescendants(int signal) {
    for (const pid_t pid : descendants())
        kill(pid, signal);
}

// The bus daemon on address, its standard files on /dev/null; returns once
// it listens.
pid_t startBus(const std::string& address) {
    int ready[2];
    if (pipe(ready) != 0) fail("pipe");
    const pid_t daemon = fork();
    if (daemon < 0) fail("fork");
    if (daemon == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        dup2(ready[1], 3);
        const std::string addressOption = "--address=" + address;
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
               addressOption.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // It prints its address once it listens, and nothing when it fails.
    char byte = 0;
    const bool listening = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!listening) {
        errno = 0;
        fail("dbus-daemon did not start");
    }
    return daemon;
}

std::string temporaryFolder(const char* pattern) {
    std::string folder = (std::filesystem::temp_directory_path() / pattern).string();
    if (!mkdtemp(folder.data())) fail("mkdtemp");
    return folder;
}

// Removes the folder and all it holds; false, having said why, when
// something stays. The names are bytes: a test may make names that are not
// UTF-8. A folder a test left without write or search permission could not
// be emptied by a user, so each is opened first.
bool removeTree(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->symlink_status(ignored).type() == fs::file_type::directory)
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "test_session_bus: cannot remove the tests' folder %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return false;
}

int statusOf(int waitStatus) { return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus); }

} // namespace

int main(int argc, char** argv) {
    const bool withBus = !(argc > 1 && std::strcmp(argv[1], "--no-bus") == 0);
    char** const commandLine = argv + (withBus ? 1 : 2);
    if (!*commandLine) {
        std::fputs("usage: test_session_bus [--no-bus] COMMAND [ARGUMENT...]\n", stderr);
        return 125;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("prctl");
    const std::string root = temporaryFolder("vantrel-test-XXXXXX");
    setenv("VANTREL_TEST_ROOT", root.c_str(), 1);
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
    unsetenv("AT_SPI_BUS_ADDRESS");
    std::string folder;
    pid_t daemon = 0;
    if (withBus) {
        folder = temporaryFolder("vantrel-session-XXXXXX");
        const std::string address = "unix:path=" + folder + "/bus";
        // The daemon passes its environment on to the services it starts.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        daemon = startBus(address);
    } else {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }

    const pid_t command = fork();
    if (command < 0) fail("fork");
    if (command == 0) {
        execvp(commandLine[0], commandLine);
        std::fprintf(stderr, "test_session_bus: cannot run %s: %s\n", commandLine[0], std::strerror(errno));
        _exit(127);
    }
    // A signal to end the run ends the command (the wait below is
    // interrupted, not restarted); the session ends after it.
    struct sigaction interrupt {};
    interrupt.sa_handler = [](int) {};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &interrupt, nullptr);
    int commandStatus = 0;
    for (;;) {
        int waitStatus = 0;
        const pid_t ended = waitpid(-1, &waitStatus, 0);
        if (ended == command) {
            commandStatus = statusOf(waitStatus);
            break;
        }
        if (ended < 0 && errno == EINTR) {
            kill(command, SIGTERM);
            continue;
        }
        if (ended < 0) fail("waitpid");
    }

    // The bus goes first: most of what it started ends by itself with it.
    if (daemon) kill(daemon, SIGTERM);
    if (!awaitDescendants(std::chrono::seconds(2))) {
        signalDescendants(SIGTERM);
        if (!awaitDescendants(std::chrono::seconds(2))) {
            signalDescendants(SIGKILL);
            awaitDescendants(std::chrono::seconds(10));
        }
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (!removeTree(root)) return commandStatus == 0 ? 125 : commandStatus;
    return commandStatus;
}
