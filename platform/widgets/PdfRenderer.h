// The PDF viewer's renderer: the pages of one document drawn on a worker thread of their own, so no page,
// however costly, holds up the program.
//
// The worker draws from its own copy of the document, one render at a time, and hands each image back on the
// main thread; the main thread never waits for it. A render no longer wanted is aborted; one that runs past
// the time limit is cut off and its page marked as one that cannot be drawn. Poppler checks for an abort only
// between the drawing operators of a page, so a single costly operator (a huge image) runs to its end on the
// worker, which then releases its copy; closing the document does not wait for that. Only the application
// object's end waits a moment for the workers, whose renders are aborted by then.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace Poppler {
class Document;
class FormField;
}  // namespace Poppler

namespace kestrelon::platform {

class PdfRenderer : public QObject {
    Q_OBJECT

public:
    // How long one render may take before its page is given up.
    static constexpr int TimeLimitMs = 4000;
    // Gets the image, or a null image when the page could not be drawn.
    using Done = std::function<void(const QImage&)>;
    using FieldEdit = std::function<void(Poppler::FormField&)>;

    // Takes the worker's copy of the document, made on the main thread as Poppler's documents must be (null
    // when it could not be loaded: every page then fails).
    explicit PdfRenderer(std::unique_ptr<Poppler::Document> document, QObject* parent = nullptr);
    // Aborts the render in progress and returns at once; the worker's copy is released on the main thread
    // once that render has ended.
    ~PdfRenderer() override;

    // Queues a render of the page at the scale (pixels per point) and the view's rotation in degrees, of a
    // region of it in those pixels or, with an empty region, of the whole page. done runs later on the main
    // thread, unless the render is cancelled first. Returns the render's id.
    quint64 Render(int page, qreal scale, int rotation, QRect region, Done done);
    // done is not called for a cancelled render; a running one is aborted.
    void Cancel(quint64 id);
    // Applies an edit to the form field of that id on the page of the worker's copy, before the renders
    // queued after it.
    void EditField(int page, int fieldId, int fieldType, FieldEdit edit);

    bool PageFailed(int page) const { return failedPages_.contains(page); }
    // Renders queued or running whose done is still to come.
    bool IsRendering() const { return !waiting_.empty(); }

    struct Channel;

signals:
    // The page could not be drawn (too costly, or Poppler gave no image); it is not tried again.
    void PageCouldNotBeDrawn(int page);

private:
    struct Waiting {
        int Page;
        Done Callback;
    };

    void Started(quint64 id);
    void Finished(quint64 id, const QImage& image);
    void Fail(int page);

    std::shared_ptr<Channel> channel_;
    std::map<quint64, Waiting> waiting_;
    QSet<int> failedPages_;
    QTimer deadline_;
    quint64 running_ = 0;
    quint64 nextId_ = 1;
};

}  // namespace kestrelon::platform
