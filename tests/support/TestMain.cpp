// Every test process runs in a temporary home of its own, with offscreen windows,
// so that nothing touches the real home folders of the machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    char pattern[] = "/tmp/kestrelon-test-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home == nullptr) return 2;
    const std::string base(home);
    const std::string runtime = base + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("KESTRELON_TEST_HOME", home, 1);
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    if (std::getenv("KESTRELON_KEEP_TEST_HOME") == nullptr) QDir(QString::fromStdString(base)).removeRecursively();
    return result;
}
