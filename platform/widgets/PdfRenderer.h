// The PDF viewer's renderer: the pages of one document drawn by a render process of their own
// (kestrelon-pdf-render), so no page, however costly, holds up the program or outlives the wish for it.
//
// The process draws from its own copy of the document, one render at a time, and hands each image back; the
// main thread never waits for it. A render no longer wanted is aborted, and the process is ended if the render
// does not stop at once; one that runs past the time limit ends its process and its page is marked as one that
// cannot be drawn. Poppler checks for an abort only between the drawing operators of a page, so only ending
// the process (SIGKILL) stops a single costly operator (a huge image); closing the document ends it too. A new
// process, given the form's edits so far, takes the renders that follow.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/widgets/PdfRenderProcess.h"
#include "platform/widgets/PdfRenderProtocol.h"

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
    // How long an aborted render may take to stop before its process is ended.
    static constexpr int AbortGraceMs = 250;
    // Gets the image, or a null image when the page could not be drawn.
    using Done = std::function<void(const QImage&)>;
    using FieldEdit = std::function<void(Poppler::FormField&)>;

    // Takes a copy of the document loaded from the file, which holds the form as edited for the render
    // processes (null when it could not be loaded: every page then fails); the processes load the file as it
    // is read now.
    PdfRenderer(std::unique_ptr<Poppler::Document> document, const QString& fileName, QObject* parent = nullptr);
    // Ends the render process at once.
    ~PdfRenderer() override;

    // Queues a render of the page at the scale (pixels per point) and the view's rotation in degrees, of a
    // region of it in those pixels or, with an empty region, of the whole page. done runs later on the main
    // thread, unless the render is cancelled first. Returns the render's id.
    quint64 Render(int page, qreal scale, int rotation, QRect region, Done done);
    // done is not called for a cancelled render; a running one is aborted.
    void Cancel(quint64 id);
    // Applies an edit to the form field of that id on the page of the renderer's copy, before the renders
    // queued after it.
    void EditField(int page, int fieldId, int fieldType, FieldEdit edit);

    bool PageFailed(int page) const { return failedPages_.contains(page); }
    // Renders queued or running whose done is still to come.
    bool IsRendering() const { return !waiting_.empty(); }

signals:
    // The page could not be drawn (too costly, or Poppler gave no image); it is not tried again.
    void PageCouldNotBeDrawn(int page);

private:
    struct Waiting {
        int Page;
        Done Callback;
    };
    // A render, or an edit of the form when Edit is set, in the order they were asked.
    struct Job {
        pdfrender::RenderJob Render;
        int FieldId = 0;
        int FieldType = 0;
        FieldEdit Edit;
    };

    void SchedulePump();
    // Hands the queued jobs to the render process up to the next render.
    void Pump();
    bool StartProcess();
    void ApplyEdit(const Job& job);
    void Rendered(quint64 id, const QImage& image);
    // The running render passed its time limit, or its process failed: the process is ended.
    void EndRunning();
    void Fail(int page);

    std::unique_ptr<Poppler::Document> form_;
    QByteArray pdf_;
    int renderHints_ = 0;
    QString program_;
    // The fields edited so far, each as last edited, in the order of those edits: a new process gets them.
    QList<pdfrender::FieldState> edited_;
    std::deque<Job> jobs_;
    std::map<quint64, Waiting> waiting_;
    QSet<int> failedPages_;
    std::unique_ptr<PdfRenderProcess, PdfRenderProcess::Ender> process_;
    QTimer deadline_;
    // The render the process works on, wanted or not; 0 when it waits for one.
    quint64 running_ = 0;
    quint64 nextId_ = 1;
    bool pumpScheduled_ = false;
};

}  // namespace kestrelon::platform
