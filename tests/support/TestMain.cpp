// Entry point of every unit-test program: gives the process a private HOME
// and XDG folders before anything can read them, then runs the tests inside a
// QApplication (offscreen or on the fixture's X display, as ctest sets it).
// Tests on an X display run only on a display scripts/test started.

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The private folder test_session_bus made for this program, which it
// removes once everything this program started has ended; else one of its
// own, which it removes itself (owned true). Programs the tests start get
// their own.
std::string privateRoot(bool& owned) {
    if (const char* given = std::getenv("VANTREL_TEST_ROOT"); given && *given) {
        std::string root = given;
        unsetenv("VANTREL_TEST_ROOT");
        owned = false;
        return root;
    }
    owned = true;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("vantrel tests: cannot make a private folder");
        std::exit(2);
    }
    return pattern;
}

// Whether the tests may use the display they were given: offscreen, or one of
// the private servers of scripts/lib/display-fixture.sh, which exports their
// names. On anyone's desktop they would take its keyboard, pointer, clipboard
// and focus, and fail besides.
bool onFixtureDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform).starts_with("offscreen")) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return true;
    for (const char* fixture : {"VANTREL_XVFB_DISPLAY", "VANTREL_MULTIHEAD_DISPLAY"}) {
        const char* name = std::getenv(fixture);
        if (name && std::string_view(name) == display) return true;
    }
    return false;
}

// Adds "Suite.Test: reason" for every skipped test to the file
// VANTREL_TEST_SKIPS names, for scripts/test to list at its end.
class SkipRecorder : public testing::EmptyTestEventListener {
public:
    explicit SkipRecorder(std::string file) : m_file(std::move(file)) {}

    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.skipped()) m_reason = result.message();
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        if (test.result()->Skipped())
            std::ofstream(m_file, std::ios::app)
                << test.test_suite_name() << '.' << test.name() << ": " << m_reason << '\n';
        m_reason.clear();
    }

private:
    const std::string m_file;
    std::string m_reason;
};

void usePrivateFolders(const std::string& root) {
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "/config"},  {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"},
        {"XDG_RUNTIME_DIR", "/runtime"}, {"TMPDIR", "/tmp"},
    };
    setenv("HOME", root.c_str(), 1);
    for (const auto& [variable, folder] : folders) {
        const std::string path = root + folder;
        QDir().mkpath(QString::fromStdString(path));
        QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv(variable, path.c_str(), 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs neither folders nor a display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (!onFixtureDisplay()) {
        std::fprintf(stderr, "These tests take the display's keyboard, pointer and clipboard; run them on a private "
                             "display with scripts/test 'PATTERN'.\n");
        return 2;
    }
    if (const char* skips = std::getenv("VANTREL_TEST_SKIPS"); skips && *skips)
        testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder(skips));

    bool owned = false;
    const std::string root = privateRoot(owned);
    usePrivateFolders(root);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // On the bytes of each name: QDir leaves those that are not UTF-8.
    std::error_code error;
    if (owned && std::filesystem::remove_all(root, error) == std::uintmax_t(-1)) {
        std::fprintf(stderr, "vantrel tests: cannot remove %s: %s\n", root.c_str(), error.message().c_str());
        return 1;
    }
    return result;
}
