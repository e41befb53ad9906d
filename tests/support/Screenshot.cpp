#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

#include "TestSupport.h"

namespace kestrelon::test {

QString SaveScreenshot(QWidget* widget, const QString& name, QSize size) {
    if (size.isValid()) widget->resize(size);
    widget->show();
    // Layouts settle over a few turns of the event loop (deferred layout requests, polish, paints).
    PumpEvents(std::chrono::milliseconds(100));
    const QString folder = QStringLiteral(KESTRELON_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    if (!widget->grab().save(path)) throw std::runtime_error("cannot save the screenshot " + path.toStdString());
    return path;
}

}  // namespace kestrelon::test
