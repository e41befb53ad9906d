// One render process of the PDF renderer, seen from the program: started with its first commands (the
// document and the form's edited fields), given commands, its images read back as they come without
// blocking, and ended with SIGKILL, which stops a render at once wherever it is.
#pragma once

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QString>

#include "platform/widgets/PdfRenderProtocol.h"

namespace kestrelon::platform {

class PdfRenderProcess : public QObject {
    Q_OBJECT

public:
    // The program file of the render process: beside the program, or among its installed modules; empty when
    // it is in neither.
    static QString Program();

    PdfRenderProcess(const QString& program, const QByteArray& firstCommands);
    void Send(const QByteArray& command);
    // Kills the process and drops what it would still send; the object deletes itself once the process has
    // been reaped (at the latest with the application object).
    void End();

    // Ends the process of a std::unique_ptr.
    struct Ender {
        void operator()(PdfRenderProcess* process) const { process->End(); }
    };

signals:
    void Rendered(quint64 id, const QImage& image);
    // The process could not start, ended by itself or sent what the protocol does not allow; it has been
    // ended.
    void Failed(const QString& reason);

private:
    ~PdfRenderProcess() override;
    void Read();
    bool BeginImage();
    void Fail(const QString& reason);

    QProcess process_;
    pdfrender::ImageHeader header_;
    qsizetype headerRead_ = 0;
    QImage image_;
    qsizetype pixelsRead_ = 0;
    bool ended_ = false;
};

}  // namespace kestrelon::platform
