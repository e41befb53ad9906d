// startup-bare-window: a QMainWindow with a label that logs its first paint as the program does, the
// baseline of bench/startup.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <chrono>
#include <cstdio>

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            std::fprintf(stderr, "first paint\n");
            std::fflush(stderr);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // When main began on the monotonic clock: what comes before is the dynamic loader's, as the program logs.
    const auto began = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "main at %.1f ms\n", std::chrono::duration<double, std::milli>(began).count());
    QApplication app(argc, argv);
    QMainWindow window;
    auto* label = new QLabel(QStringLiteral("Kestrelon"), &window);
    window.setCentralWidget(label);
    window.resize(1024, 768);
    FirstPaint probe;
    label->installEventFilter(&probe);
    window.show();
    return app.exec();
}
