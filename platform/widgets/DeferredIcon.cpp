/*
 * Backs a QIcon with an engine that holds a maker function and calls it the first time the icon is
 * painted, sized, turned into a pixmap, asked for its sizes, name or null state. From then on the
 * engine forwards every such call to the icon it made. Clone copies the maker together with the
 * made icon and the done flag, so a clone taken after making never calls the maker again.
 */
#include "platform/widgets/DeferredIcon.h"

#include <QIconEngine>

namespace kestrelon::platform {
namespace {

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Made().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Made().pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Made().availableSizes(mode, state);
    }
    QString iconName() override { return Made().name(); }
    bool isNull() override { return Made().isNull(); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(make_);
        copy->made_ = made_;
        copy->done_ = done_;
        return copy;
    }

private:
    const QIcon& Made() {
        if (!done_) {
            // done_ is set before make_ runs, so a maker that queries this same icon gets the
            // still empty made_ instead of recursing.
            done_ = true;
            made_ = make_();
        }
        return made_;
    }

    std::function<QIcon()> make_;
    bool done_ = false;
    QIcon made_;
};

}  // namespace

QIcon DeferredIcon(std::function<QIcon()> make) {
    return QIcon(new DeferredIconEngine(std::move(make)));
}

}  // namespace kestrelon::platform
