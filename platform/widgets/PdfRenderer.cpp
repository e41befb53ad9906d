/*
 * Queues renders and form edits in the order they are asked, hands them to a PdfRenderProcess one
 * render at a time, and returns each answer to its caller's Done. jobs_ holds what is still to be
 * sent, waiting_ every render whose Done is still owed, by id, and running_ the id the process is
 * working on. Pump runs from the event loop and stops at each render until Rendered or EndRunning
 * clears running_. A render that times out or whose process fails ends the process and fails its
 * page; the next render starts a new process, which is given the document and edited_ again.
 */
#include "platform/widgets/PdfRenderer.h"

#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QLoggingCategory>
#include <vector>

namespace kestrelon::platform {

namespace {

Q_LOGGING_CATEGORY(lcPdfRenderer, "kestrelon.platform.pdf")

}  // namespace

PdfRenderer::PdfRenderer(std::unique_ptr<Poppler::Document> document, const QString& fileName, QObject* parent)
    : QObject(parent), form_(std::move(document)) {
    // pdf_ is read only when the copy loaded; an empty pdf_ makes StartProcess refuse, so every
    // render then fails its page.
    if (QFile file(fileName); form_ && file.open(QIODevice::ReadOnly)) {
        pdf_ = file.readAll();
        renderHints_ = form_->renderHints().toInt();
    }
    // An empty program_ also makes StartProcess refuse.
    program_ = PdfRenderProcess::Program();
    if (program_.isEmpty())
        qCWarning(lcPdfRenderer) << "The PDF render program" << pdfrender::kProgramName
                                 << "is not installed: no page can be drawn.";
    deadline_.setSingleShot(true);
    // The deadline fires once per start and ends the running render's process; a precise timer
    // keeps the time limit and the abort grace close to their values.
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &PdfRenderer::EndRunning);
}

PdfRenderer::~PdfRenderer() = default;

quint64 PdfRenderer::Render(int page, qreal scale, int rotation, QRect region, Done done) {
    // Ids start at 1, so 0 can mean no render in running_ and an edit in a Job.
    const quint64 id = nextId_++;
    waiting_.emplace(id, Waiting{page, std::move(done)});
    // Only Render is set, and an empty Edit marks the job as a render.
    jobs_.push_back({{id, page, scale, rotation, region}});
    SchedulePump();
    return id;
}

void PdfRenderer::Cancel(quint64 id) {
    // An unknown id, or one whose Done has already run, is ignored.
    if (waiting_.erase(id) == 0) return;
    if (id != running_) {
        // A queued render is taken out of the queue, so it never reaches the process.
        std::erase_if(jobs_, [id](const Job& job) { return !job.Edit && job.Render.Id == id; });
        return;
    }
    // The running render's answer will find no waiting entry and be dropped. The deadline is
    // shortened to the grace, never lengthened: with 3900 ms left it becomes 250, with 100 ms left
    // it stays 100.
    process_->Send(pdfrender::AbortCommand());
    if (deadline_.remainingTime() > AbortGraceMs) deadline_.start(AbortGraceMs);
}

void PdfRenderer::EditField(int page, int fieldId, int fieldType, FieldEdit edit) {
    // An edit carries its page in Render.Page and id 0.
    jobs_.push_back({{0, page}, fieldId, fieldType, std::move(edit)});
    SchedulePump();
}

// Runs from the event loop, so a done never runs inside the call that asked for the render.
void PdfRenderer::SchedulePump() {
    // Many requests before the next event loop pass share one Pump.
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    QMetaObject::invokeMethod(this, &PdfRenderer::Pump, Qt::QueuedConnection);
}

void PdfRenderer::Pump() {
    pumpScheduled_ = false;
    // Edits ahead of the next render are applied in order; the loop stops at that render, and
    // whatever follows waits for its answer.
    while (running_ == 0 && !jobs_.empty()) {
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (job.Edit) {
            ApplyEdit(job);
            continue;
        }
        const auto it = waiting_.find(job.Render.Id);
        // The render was cancelled before its turn.
        if (it == waiting_.end()) continue;
        if (!StartProcess()) {
            // Without a process the page fails, which also drops its other queued renders.
            Fail(it->second.Page);
            continue;
        }
        process_->Send(pdfrender::RenderCommand(job.Render));
        running_ = job.Render.Id;
        // Each render gets the full time limit from the moment it is sent.
        deadline_.start(TimeLimitMs);
    }
}

bool PdfRenderer::StartProcess() {
    // The process is reused across renders until it is ended.
    if (process_) return true;
    if (pdf_.isEmpty() || program_.isEmpty()) return false;
    QByteArray commands = pdfrender::DocumentCommand(pdf_, renderHints_);
    // The edits so far follow the document, so a new process draws the form as it was edited.
    for (const pdfrender::FieldState& state : std::as_const(edited_)) commands += pdfrender::EditCommand(state);
    process_.reset(new PdfRenderProcess(program_, commands));
    connect(process_.get(), &PdfRenderProcess::Rendered, this, &PdfRenderer::Rendered);
    connect(process_.get(), &PdfRenderProcess::Failed, this, [this](const QString& reason) {
        qCWarning(lcPdfRenderer) << "The PDF render process ended:" << reason;
        // The running render, if still wanted, fails its page.
        EndRunning();
    });
    return true;
}

// The edit goes into the renderer's copy, and as the field's new state to the process.
void PdfRenderer::ApplyEdit(const Job& job) {
    if (!form_) return;
    const std::unique_ptr<Poppler::Page> page = form_->page(job.Render.Page);
    if (!page) return;
    for (const std::unique_ptr<Poppler::FormField>& field : page->formFields()) {
        // Only the field with the editor's id and type is edited.
        if (field->id() != job.FieldId || static_cast<int>(field->type()) != job.FieldType) continue;
        job.Edit(*field);
        const pdfrender::FieldState state = pdfrender::FieldState::Of(job.Render.Page, *field);
        // The field's earlier state is replaced by this one at the end, so edited_ holds one state
        // per field, ordered by last edit.
        edited_.removeIf([&state](const pdfrender::FieldState& earlier) { return earlier.SameField(state); });
        edited_.append(state);
        // Without a process, StartProcess sends the state later with the others.
        if (process_) process_->Send(pdfrender::EditCommand(state));
    }
}

void PdfRenderer::Rendered(quint64 id, const QImage& image) {
    // An answer for an id other than the running one breaks the protocol, so the process is ended.
    if (id != running_) {
        qCWarning(lcPdfRenderer) << "The PDF render process answered a render it was not given.";
        return EndRunning();
    }
    // The process is free again; the next job is scheduled before the Done runs, and Pump runs
    // later from the event loop.
    deadline_.stop();
    running_ = 0;
    SchedulePump();
    const auto it = waiting_.find(id);
    // A cancelled render's image is dropped.
    if (it == waiting_.end()) return;
    // A null image means Poppler gave none or the image was too large; the whole page fails.
    if (image.isNull()) return Fail(it->second.Page);
    // The Done is moved out and its entry erased before it runs, so it may call Render or Cancel
    // freely.
    const Done done = std::move(it->second.Callback);
    waiting_.erase(it);
    done(image);
}

void PdfRenderer::EndRunning() {
    // The Ender kills the process; the object deletes itself once it is reaped.
    process_.reset();
    deadline_.stop();
    // With no render running, id is 0, which no waiting entry has.
    const quint64 id = std::exchange(running_, 0);
    SchedulePump();
    const auto it = waiting_.find(id);
    if (it != waiting_.end()) Fail(it->second.Page);
}

// The other renders of a page that could not be drawn would cost as much: they end with it.
void PdfRenderer::Fail(int page) {
    // PageFailed reports the page from now on, so its callers stop asking for it.
    failedPages_.insert(page);
    // The callbacks run only after waiting_ and jobs_ have been cleaned, so one that calls back
    // into the renderer finds them consistent.
    std::vector<Done> callbacks;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second.Page != page) {
            ++it;
            continue;
        }
        callbacks.push_back(std::move(it->second.Callback));
        it = waiting_.erase(it);
    }
    // Only the page's queued renders go; queued edits stay.
    std::erase_if(jobs_, [page](const Job& job) { return !job.Edit && job.Render.Page == page; });
    for (const Done& done : callbacks) done(QImage());
    emit PageCouldNotBeDrawn(page);
}

}  // namespace kestrelon::platform
