// Every test runs in a temporary home of its own, with offscreen windows, so that nothing touches
// the real home folders of the machine and no test sees the files or databases of another one,
// whether tests run one per process (ctest) or all in one process, shuffled or repeated.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QWidget>
#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// What a test may change of the process's locale (the environment, the C library's and Qt's default),
// put back after it so that the next test starts from the same locale.
class LocaleState {
public:
    LocaleState() : cLocale_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            if (value != nullptr) environment_[name] = value;
        }
    }

    void Restore() const {
        for (const char* name : kVariables) {
            const auto found = environment_.find(name);
            if (found == environment_.end())
                unsetenv(name);
            else
                setenv(name, found->second.c_str(), 1);
        }
        std::setlocale(LC_ALL, cLocale_.c_str());
        QLocale::setDefault(qtLocale_);
    }

private:
    static constexpr const char* kVariables[] = {"LANG",       "LANGUAGE",   "LC_ALL",      "LC_MEASUREMENT",
                                                 "LC_NUMERIC", "LC_TIME",    "LC_MONETARY", "LC_PAPER",
                                                 "LC_CTYPE",   "LC_COLLATE", "LOCPATH",     "TZ"};
    std::map<std::string, std::string> environment_;
    std::string cLocale_;
    QLocale qtLocale_;
};

// Points HOME and the XDG folders at a fresh folder below the process's own before each test, and
// removes it afterwards (unless KESTRELON_KEEP_TEST_HOME is set, to look at what a test left).
class TestHomeListener : public testing::EmptyTestEventListener {
public:
    explicit TestHomeListener(std::string base) : base_(std::move(base)) {}

    void OnTestStart(const testing::TestInfo&) override {
        std::string pattern = base_ + "/test-XXXXXX";
        const char* home = mkdtemp(pattern.data());
        if (home == nullptr) std::abort();
        home_ = home;
        const std::string runtime = home_ + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("KESTRELON_TEST_HOME", home_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Tests that change the current folder or the locale get them back for the next test.
        cwd_ = QDir::currentPath();
        locale_.emplace();
    }

    void OnTestEnd(const testing::TestInfo&) override {
        // Windows of process-wide modules (alert windows above all) would otherwise still be open in the
        // next test of the same process.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(cwd_);
        locale_->Restore();
        if (std::getenv("KESTRELON_KEEP_TEST_HOME") == nullptr) QDir(QString::fromStdString(home_)).removeRecursively();
    }

private:
    std::string base_;
    std::string home_;
    QString cwd_;
    std::optional<LocaleState> locale_;
};

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/kestrelon-test-XXXXXX";
    const char* base = mkdtemp(pattern);
    if (base == nullptr) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application object may read the folders as it starts; give it a home before the first test.
    setenv("HOME", base, 1);
    setenv("XDG_RUNTIME_DIR", base, 1);

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new TestHomeListener(base));
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    if (std::getenv("KESTRELON_KEEP_TEST_HOME") == nullptr) QDir(QString::fromStdString(base)).removeRecursively();
    return result;
}
