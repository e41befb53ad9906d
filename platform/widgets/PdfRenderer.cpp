#include "platform/widgets/PdfRenderer.h"

#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrelon::platform {

namespace {

// A page rendered whole (thumbnails, printing) is never larger than this many pixels.
constexpr qint64 kMaxWholeImagePixels = qint64{4096} * 4096;

Poppler::Page::Rotation PopplerRotation(int angle) {
    switch (angle) {
        case 90:
            return Poppler::Page::Rotate90;
        case 180:
            return Poppler::Page::Rotate180;
        case 270:
            return Poppler::Page::Rotate270;
        default:
            return Poppler::Page::Rotate0;
    }
}

// An aborted render ends at Poppler's next check, within moments; the program's end waits this long for
// the workers, as Poppler's own statics go with it. One still in a costly operator is left running.
constexpr auto kWorkersEndWait = std::chrono::seconds(2);

// Poppler makes and releases its documents under a count it does not guard, so a worker's copy goes back to
// the main thread to be released; once the application object is going, the ending process takes it along.
std::mutex lifetimeMutex;
std::condition_variable workerEnded;
QCoreApplication* releasingFor = nullptr;
int workers = 0;

void WaitForWorkers() {
    std::unique_lock lock(lifetimeMutex);
    releasingFor = nullptr;
    workerEnded.wait_for(lock, kWorkersEndWait, [] { return workers == 0; });
}

void WorkerEnded() {
    {
        const std::lock_guard lock(lifetimeMutex);
        --workers;
    }
    workerEnded.notify_all();
}

void ReleaseOnMainThread(std::unique_ptr<Poppler::Document> document) {
    if (!document) return;
    const std::lock_guard lock(lifetimeMutex);
    if (releasingFor == nullptr) {
        static_cast<void>(document.release());
        return;
    }
    QMetaObject::invokeMethod(
        releasingFor, [copy = std::shared_ptr<Poppler::Document>(std::move(document))]() mutable { copy.reset(); },
        Qt::QueuedConnection);
}

}  // namespace

struct PdfRenderer::Channel {
    struct Job {
        quint64 Id = 0;
        int Page = 0;
        qreal Scale = 1;
        int Rotation = 0;
        QRect Region;
        int FieldId = 0;
        int FieldType = 0;
        FieldEdit Edit;  // set for an edit of the form instead of a render
    };
    // What Poppler's abort callback reads while it renders.
    struct AbortCheck {
        const Channel* Owner;
        QElapsedTimer Clock;
    };

    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<Job> Jobs;
    quint64 Running = 0;
    std::atomic<bool> AbortRunning{false};
    bool Shutdown = false;
    // The main thread's end; null once it is gone. Results are posted to it under the mutex.
    PdfRenderer* Receiver = nullptr;

    // Drops the queued jobs of these ids and aborts the one running among them. Called with the mutex held.
    void Drop(const QSet<quint64>& ids) {
        std::erase_if(Jobs, [&ids](const Job& job) { return job.Id != 0 && ids.contains(job.Id); });
        if (ids.contains(Running)) AbortRunning = true;
    }

    static bool ShouldAbort(const QVariant& closure) {
        const auto* check = reinterpret_cast<const AbortCheck*>(closure.value<quintptr>());
        return check->Owner->AbortRunning.load() || check->Clock.hasExpired(TimeLimitMs);
    }

    static QImage Draw(Poppler::Document& document, const Job& job, AbortCheck& check) {
        const std::unique_ptr<Poppler::Page> page = document.page(job.Page);
        if (!page) return {};
        const double dpi = job.Scale * 72.0;
        QRect region = job.Region;
        if (region.isEmpty()) {
            const QSizeF points = page->pageSizeF();
            if (points.width() * points.height() * job.Scale * job.Scale > static_cast<double>(kMaxWholeImagePixels))
                return {};
            region = QRect(-1, -1, -1, -1);
        }
        return page->renderToImage(dpi, dpi, region.x(), region.y(), region.width(), region.height(),
                                   PopplerRotation(job.Rotation), nullptr, nullptr, &Channel::ShouldAbort,
                                   QVariant::fromValue(reinterpret_cast<quintptr>(&check)));
    }

    static void ApplyEdit(Poppler::Document& document, const Job& job) {
        const std::unique_ptr<Poppler::Page> page = document.page(job.Page);
        if (!page) return;
        for (const std::unique_ptr<Poppler::FormField>& field : page->formFields()) {
            if (field->id() == job.FieldId && static_cast<int>(field->type()) == job.FieldType) job.Edit(*field);
        }
    }

    static void Work(std::shared_ptr<Channel> channel, std::unique_ptr<Poppler::Document> document) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(channel->Mutex);
                channel->Wake.wait(lock, [&channel] { return channel->Shutdown || !channel->Jobs.empty(); });
                if (channel->Shutdown) break;
                job = std::move(channel->Jobs.front());
                channel->Jobs.pop_front();
                channel->Running = job.Id;
                channel->AbortRunning = false;
                if (PdfRenderer* receiver = channel->Receiver; receiver != nullptr && !job.Edit) {
                    QMetaObject::invokeMethod(
                        receiver, [receiver, id = job.Id] { receiver->Started(id); }, Qt::QueuedConnection);
                }
            }
            if (job.Edit) {
                if (document) ApplyEdit(*document, job);
                continue;
            }
            AbortCheck check{channel.get(), {}};
            check.Clock.start();
            const QImage image = document ? Draw(*document, job, check) : QImage();
            const std::lock_guard lock(channel->Mutex);
            channel->Running = 0;
            // An aborted render was cancelled or given up on the main thread, which expects nothing of it.
            if (PdfRenderer* receiver = channel->Receiver; receiver != nullptr && !channel->AbortRunning) {
                QMetaObject::invokeMethod(
                    receiver, [receiver, id = job.Id, image] { receiver->Finished(id, image); }, Qt::QueuedConnection);
            }
        }
        ReleaseOnMainThread(std::move(document));
    }
};

PdfRenderer::PdfRenderer(std::unique_ptr<Poppler::Document> document, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>()) {
    {
        const std::lock_guard lock(lifetimeMutex);
        if (releasingFor != QCoreApplication::instance()) {
            releasingFor = QCoreApplication::instance();
            qAddPostRoutine(&WaitForWorkers);
        }
        ++workers;
    }
    channel_->Receiver = this;
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const auto it = waiting_.find(running_);
        if (it != waiting_.end()) Fail(it->second.Page);
    });
    std::thread(
        [](std::shared_ptr<Channel> channel, std::unique_ptr<Poppler::Document> copy) {
            Channel::Work(std::move(channel), std::move(copy));
            WorkerEnded();
        },
        channel_, std::move(document))
        .detach();
}

PdfRenderer::~PdfRenderer() {
    {
        const std::lock_guard lock(channel_->Mutex);
        channel_->Shutdown = true;
        channel_->AbortRunning = true;
        channel_->Jobs.clear();
        channel_->Receiver = nullptr;
    }
    channel_->Wake.notify_one();
}

quint64 PdfRenderer::Render(int page, qreal scale, int rotation, QRect region, Done done) {
    const quint64 id = nextId_++;
    waiting_.emplace(id, Waiting{page, std::move(done)});
    {
        const std::lock_guard lock(channel_->Mutex);
        channel_->Jobs.push_back({id, page, scale, rotation, region, 0, 0, {}});
    }
    channel_->Wake.notify_one();
    return id;
}

void PdfRenderer::Cancel(quint64 id) {
    if (waiting_.erase(id) == 0) return;
    if (id == running_) {
        deadline_.stop();
        running_ = 0;
    }
    const std::lock_guard lock(channel_->Mutex);
    channel_->Drop({id});
}

void PdfRenderer::EditField(int page, int fieldId, int fieldType, FieldEdit edit) {
    {
        const std::lock_guard lock(channel_->Mutex);
        channel_->Jobs.push_back({0, page, 1, 0, {}, fieldId, fieldType, std::move(edit)});
    }
    channel_->Wake.notify_one();
}

void PdfRenderer::Started(quint64 id) {
    if (!waiting_.contains(id)) return;
    running_ = id;
    deadline_.start(TimeLimitMs);
}

void PdfRenderer::Finished(quint64 id, const QImage& image) {
    if (id == running_) {
        deadline_.stop();
        running_ = 0;
    }
    const auto it = waiting_.find(id);
    if (it == waiting_.end()) return;
    if (image.isNull()) return Fail(it->second.Page);
    const Done done = std::move(it->second.Callback);
    waiting_.erase(it);
    done(image);
}

// The other renders of a page that could not be drawn would cost as much: they end with it.
void PdfRenderer::Fail(int page) {
    failedPages_.insert(page);
    QSet<quint64> ids;
    std::vector<Done> callbacks;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second.Page != page) {
            ++it;
            continue;
        }
        ids.insert(it->first);
        callbacks.push_back(std::move(it->second.Callback));
        it = waiting_.erase(it);
    }
    if (ids.contains(running_)) {
        deadline_.stop();
        running_ = 0;
    }
    {
        const std::lock_guard lock(channel_->Mutex);
        channel_->Drop(ids);
    }
    for (const Done& done : callbacks) done(QImage());
    emit PageCouldNotBeDrawn(page);
}

}  // namespace kestrelon::platform
