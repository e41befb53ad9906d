/*
 * Runs the render program as a child process through QProcess, writes framed commands to its input
 * and rebuilds its answers from the standard output into images. Read is driven by
 * readyReadStandardOutput and keeps its progress in header_/headerRead_ and image_/pixelsRead_, so
 * an answer split over many reads resumes where the last read stopped. Each complete answer is
 * emitted as Rendered. A start failure, an exit or a header that does not fit goes through Fail,
 * which emits Failed once and then End; after End nothing more is emitted and the object deletes
 * itself once the process is reaped, so End (or Ender) is the only way to dispose of it.
 */
#include "platform/widgets/PdfRenderProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "BuildInfo.h"

namespace kestrelon::platform {

QString PdfRenderProcess::Program() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The program's own folder is tried before the module folder, and the first executable regular
    // file found is taken; the module path is a string literal joined to "/" at compile time.
    for (const QString& folder :
         {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/" KESTRELON_MODULE_DIR_FROM_PROGRAM))}) {
        const QFileInfo file(QDir(folder).filePath(QLatin1String(pdfrender::kProgramName)));
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return {};
}

PdfRenderProcess::PdfRenderProcess(const QString& program, const QByteArray& firstCommands) {
    process_.setProgram(program);
    // The child's error output goes to this program's error output, so the render process's
    // library messages never mix into the image stream read here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // process_.read in Read then takes the standard output, where the images arrive.
    process_.setReadChannel(QProcess::StandardOutput);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &PdfRenderProcess::Read);
    // Told after the caller has returned, so a process that cannot start is told like one that ended.
    connect(
        &process_, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            // Only a start failure is reported here; a crash or exit is reported by finished, and
            // Fail ignores any report after the first.
            if (error == QProcess::FailedToStart) Fail(process_.errorString());
        },
        Qt::QueuedConnection);
    // Any end the process comes to before End is a failure, even code 0: End drops this connection
    // first, so its own kill is never reported.
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        Fail(status == QProcess::CrashExit ? QStringLiteral("it crashed")
                                           : QStringLiteral("it ended with code %1").arg(code));
    });
    // firstCommands are written before any Send can be, so the process reads the document and the
    // edits so far ahead of any render.
    process_.start();
    process_.write(firstCommands);
}

// Only the application object's end deletes a process not yet reaped; it was killed, so it is gone at once.
PdfRenderProcess::~PdfRenderProcess() {
    // An exited process needs no kill and no wait.
    if (process_.state() == QProcess::NotRunning) return;
    // SIGKILL cannot be caught, so waitForFinished returns as soon as the process is reaped.
    process_.kill();
    process_.waitForFinished();
}

void PdfRenderProcess::Send(const QByteArray& command) {
    // After End the process is being killed; commands are dropped.
    if (!ended_) process_.write(command);
}

void PdfRenderProcess::End() {
    // End may come from Fail, from the renderer and from Ender; only the first call acts.
    if (ended_) return;
    ended_ = true;
    // disconnect() drops every connection from this object's signals, so the renderer hears no
    // more Rendered or Failed; process_.disconnect(this) stops Read and keeps the kill's finished
    // from reaching Fail.
    disconnect();
    process_.disconnect(this);
    // A partly received image is freed at once.
    image_ = QImage();
    // End may run inside one of this object's own slots (Read through Fail, or the finished
    // lambda), so deletion waits for the event loop instead of happening now.
    if (process_.state() == QProcess::NotRunning) {
        deleteLater();
        return;
    }
    // The process is reaped when the event loop sees it gone; the application object takes what is left.
    setParent(QCoreApplication::instance());
    // This is the only connection left on finished after the disconnect above.
    connect(&process_, &QProcess::finished, this, &QObject::deleteLater);
    process_.kill();
}

void PdfRenderProcess::Fail(const QString& reason) {
    if (ended_) return;
    // Emitted before End, because End disconnects every receiver of this object's signals.
    emit Failed(reason);
    End();
}

// Reads what has arrived, straight into the image being answered.
void PdfRenderProcess::Read() {
    // A single batch may hold several answers; ended_ is checked each time because a receiver of
    // Rendered may End this object.
    while (!ended_) {
        if (headerRead_ < qsizetype{sizeof header_}) {
            // Reads only what is missing of the 32-byte header; a short read keeps headerRead_ for
            // the next readyRead.
            const qint64 n =
                process_.read(reinterpret_cast<char*>(&header_) + headerRead_, qsizetype{sizeof header_} - headerRead_);
            if (n <= 0) return;
            headerRead_ += n;
            if (headerRead_ < qsizetype{sizeof header_}) return;
            // Fail sets ended_, which also stops the loop.
            if (!BeginImage()) return Fail(QStringLiteral("it answered an image that does not fit"));
        }
        // An answer for an image that was not drawn has no pixels, so it is emitted as soon as its
        // header is complete.
        const qsizetype size = image_.isNull() ? 0 : image_.sizeInBytes();
        if (pixelsRead_ < size) {
            // The pixels go straight into the image's own buffer; BeginImage has checked that its
            // row stride equals the sender's, so sizeInBytes is Height * BytesPerLine.
            const qint64 n = process_.read(reinterpret_cast<char*>(image_.bits()) + pixelsRead_, size - pixelsRead_);
            if (n <= 0) return;
            pixelsRead_ += n;
            // With the header complete, the next pass goes back to reading pixels.
            if (pixelsRead_ < size) continue;
        }
        // The state is reset before the emit, so a receiver that re-enters or ends this object
        // finds the next answer starting clean.
        const quint64 id = header_.Id;
        QImage image = std::move(image_);
        image_ = QImage();
        headerRead_ = 0;
        pixelsRead_ = 0;
        emit Rendered(id, image);
    }
}

// Checks the header before anything is allocated: zero by zero means no image; otherwise both
// sides positive, the product at most kMaxImagePixels and the format a real QImage format. The
// image must then have the sender's row stride, e.g. 2048 bytes for a 512-pixel-wide ARGB32 image.
bool PdfRenderProcess::BeginImage() {
    image_ = QImage();
    pixelsRead_ = 0;
    if (header_.Width == 0 && header_.Height == 0) return true;
    if (header_.Width <= 0 || header_.Height <= 0 ||
        qint64{header_.Width} * header_.Height > pdfrender::kMaxImagePixels ||
        header_.Format <= QImage::Format_Invalid || header_.Format >= QImage::NImageFormats)
        return false;
    image_ = QImage(header_.Width, header_.Height, static_cast<QImage::Format>(header_.Format));
    return !image_.isNull() && image_.bytesPerLine() == header_.BytesPerLine;
}

}  // namespace kestrelon::platform
