// The PDF viewer's render process: draws the pages of one document for the program that started it and sends
// each image back. Poppler checks for an abort only between drawing operators, so the program kills this
// process (SIGKILL) when a render runs past its time limit or the document closes: nothing of a render
// outlives the wish for it. Commands come on the standard input, images go out on the standard output.
#include <fcntl.h>
#include <poll.h>
#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDataStream>
#include <QImage>
#include <QLoggingCategory>
#include <cerrno>
#include <memory>

#include "platform/widgets/PdfRenderProtocol.h"

namespace {

using namespace kestrelon::platform::pdfrender;

Q_LOGGING_CATEGORY(lcPdfRender, "kestrelon.platform.pdf")

int commands = STDIN_FILENO;
int answers = -1;

bool ReadAll(void* data, size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(commands, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(const void* data, size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(answers, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The program writes nothing while a render runs but an abort, and its end closes the input: either makes
// the input readable.
bool AbortWanted(const QVariant&) {
    pollfd input{commands, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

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

QImage Draw(Poppler::Document& document, const RenderJob& job) {
    const std::unique_ptr<Poppler::Page> page = document.page(job.Page);
    if (!page) return {};
    const double dpi = job.Scale * 72.0;
    QRect region = job.Region;
    if (region.isEmpty()) {
        const QSizeF points = page->pageSizeF();
        if (points.width() * points.height() * job.Scale * job.Scale > static_cast<double>(kMaxImagePixels)) return {};
        region = QRect(-1, -1, -1, -1);
    } else if (qint64{region.width()} * region.height() > kMaxImagePixels) {
        return {};
    }
    QImage image = page->renderToImage(dpi, dpi, region.x(), region.y(), region.width(), region.height(),
                                       PopplerRotation(job.Rotation), nullptr, nullptr, &AbortWanted, QVariant());
    // An aborted render is not wanted, and one larger than promised is not taken.
    if (AbortWanted({}) || qint64{image.width()} * image.height() > kMaxImagePixels) return {};
    return image;
}

bool Answer(quint64 id, const QImage& image) {
    ImageHeader header{id};
    if (!image.isNull()) {
        header.Width = image.width();
        header.Height = image.height();
        header.Format = static_cast<qint32>(image.format());
        header.BytesPerLine = image.bytesPerLine();
    }
    return WriteAll(&header, sizeof header) &&
           (image.isNull() || WriteAll(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
}

void Edit(Poppler::Document& document, const FieldState& state) {
    const std::unique_ptr<Poppler::Page> page = document.page(state.Page);
    if (!page) return;
    for (const std::unique_ptr<Poppler::FormField>& field : page->formFields()) {
        if (state.Matches(*field)) state.ApplyTo(*field);
    }
}

std::unique_ptr<Poppler::Document> Load(const QByteArray& pdf, int hints) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked()) return nullptr;
    for (int bit = 1; bit != 0 && bit <= hints; bit <<= 1) {
        if ((hints & bit) != 0) document->setRenderHint(static_cast<Poppler::Document::RenderHint>(bit));
    }
    return document;
}

void PopplerMessage(const QString& message, const QVariant&) {
    qCDebug(lcPdfRender) << message;
}

}  // namespace

int main() {
    // The program's end, however it comes, ends this process too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The images have the standard output to themselves: whatever a library prints goes to the errors.
    answers = dup(STDOUT_FILENO);
    if (answers < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    fcntl(answers, F_SETPIPE_SZ, 1 << 20);
    Poppler::setDebugErrorFunction(PopplerMessage, QVariant());

    QByteArray pdf;
    std::unique_ptr<Poppler::Document> document;
    for (;;) {
        CommandHeader header;
        if (!ReadAll(&header, sizeof header)) return 0;
        QByteArray payload(static_cast<qsizetype>(header.Length), Qt::Uninitialized);
        if (!ReadAll(payload.data(), static_cast<size_t>(payload.size()))) return 0;
        QDataStream in(payload);
        switch (static_cast<Command>(header.Kind)) {
            case Command::Document: {
                int hints = 0;
                in >> pdf >> hints;
                document = Load(pdf, hints);
                break;
            }
            case Command::Edit: {
                FieldState state;
                in >> state;
                if (document) Edit(*document, state);
                break;
            }
            case Command::Render: {
                RenderJob job;
                in >> job;
                if (!Answer(job.Id, document ? Draw(*document, job) : QImage())) return 0;
                break;
            }
            case Command::Abort:
                break;
            default:
                return 1;
        }
        if (in.status() != QDataStream::Ok) return 1;
    }
}
