// The PDF renderer's protocol with its render process (kestrelon-pdf-render): the commands the program
// writes to the process's input, the images it answers on its output, and the form field states both sides
// apply to their copies of the document.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

class QDataStream;

namespace Poppler {
class FormField;
}  // namespace Poppler

namespace kestrelon::platform::pdfrender {

// The render process's program, found beside the program or among its modules.
inline constexpr char kProgramName[] = "kestrelon-pdf-render";

// A page rendered whole (thumbnails, printing) is never larger than this many pixels, and no image the process
// answers is larger.
inline constexpr qint64 kMaxImagePixels = qint64{4096} * 4096;

enum class Command : quint32 {
    Document = 1,  // the file's bytes and the render hints; first of all
    Edit = 2,      // a FieldState
    Render = 3,    // a RenderJob, answered by one image
    Abort = 4,     // the render in progress is no longer wanted
};

// Each command: this header, then Length bytes written by QDataStream.
struct CommandHeader {
    quint32 Kind = 0;
    quint32 Reserved = 0;
    quint64 Length = 0;
};
static_assert(sizeof(CommandHeader) == 16);

// Each answer: this header, then Height * BytesPerLine bytes of pixels; an image that was not drawn has no size
// and no pixels.
struct ImageHeader {
    quint64 Id = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 Format = 0;
    qint32 Reserved = 0;
    qint64 BytesPerLine = 0;
};
static_assert(sizeof(ImageHeader) == 32);

// A page at the scale (pixels per point) and rotation in degrees, of a region in those pixels or, empty, whole.
struct RenderJob {
    quint64 Id = 0;
    int Page = 0;
    qreal Scale = 1;
    int Rotation = 0;
    QRect Region;
};

// A form field's value as an edit left it.
struct FieldState {
    int Page = 0;
    int Id = 0;
    int Type = 0;
    QString Text;
    bool Checked = false;
    QList<int> Choices;
    QString EditChoice;

    static FieldState Of(int page, const Poppler::FormField& field);
    bool SameField(const FieldState& other) const { return Page == other.Page && Id == other.Id && Type == other.Type; }
    bool Matches(const Poppler::FormField& field) const;
    void ApplyTo(Poppler::FormField& field) const;
};

QDataStream& operator<<(QDataStream& out, const RenderJob& job);
QDataStream& operator>>(QDataStream& in, RenderJob& job);
QDataStream& operator<<(QDataStream& out, const FieldState& state);
QDataStream& operator>>(QDataStream& in, FieldState& state);

QByteArray DocumentCommand(const QByteArray& pdf, int renderHints);
QByteArray EditCommand(const FieldState& state);
QByteArray RenderCommand(const RenderJob& job);
QByteArray AbortCommand();

}  // namespace kestrelon::platform::pdfrender
