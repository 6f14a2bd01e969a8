// Entry point of every unit-test program: gives the process a private HOME
// and XDG folders before anything can read them, then runs the tests inside a
// QApplication (offscreen or on the fixture's X display, as ctest sets it).

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string makePrivateRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("vantrel tests: cannot make a private folder");
        std::exit(2);
    }
    return pattern;
}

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

    const std::string root = makePrivateRoot();
    usePrivateFolders(root);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(QString::fromStdString(root)).removeRecursively();
    return result;
}
