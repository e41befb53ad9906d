/*
 * Builds the byte frames the program writes to the render process, the QDataStream encodings both
 * sides use for render jobs and field states, and the capture and replay of a form field's value.
 * Each frame is a CommandHeader copied as raw bytes, followed by a QDataStream payload whose
 * length the header gives. Each operator<< writes its fields in the same order as the operator>>
 * beside it, which the process uses to read them.
 */
#include "platform/widgets/PdfRenderProtocol.h"

#include <poppler/qt6/poppler-form.h>

#include <QDataStream>
#include <QIODevice>
#include <cstring>
#include <functional>

namespace kestrelon::platform::pdfrender {

namespace {

// The payload is written first, so its length is known when the header is made.
QByteArray Framed(Command kind, const std::function<void(QDataStream&)>& write) {
    QByteArray payload;
    {
        // The stream lives in its own scope, so it is finished with the payload before the
        // payload's size is taken.
        QDataStream out(&payload, QIODevice::WriteOnly);
        // An empty write function (Abort) leaves the payload empty, giving a Length of 0.
        if (write) write(out);
    }
    const CommandHeader header{static_cast<quint32>(kind), 0, static_cast<quint64>(payload.size())};
    // The header goes in as raw bytes in the host's layout; the process reads it into the same
    // struct.
    QByteArray framed(sizeof header, Qt::Uninitialized);
    std::memcpy(framed.data(), &header, sizeof header);
    return framed + payload;
}

}  // namespace

FieldState FieldState::Of(int page, const Poppler::FormField& field) {
    // The type is kept as an int, so Matches can compare it with a field's type on the other side.
    FieldState state{page, field.id(), static_cast<int>(field.type())};
    switch (field.type()) {
        case Poppler::FormField::FormText:
            state.Text = static_cast<const Poppler::FormFieldText&>(field).text();
            break;
        case Poppler::FormField::FormButton:
            state.Checked = static_cast<const Poppler::FormFieldButton&>(field).state();
            break;
        case Poppler::FormField::FormChoice: {
            const auto& choice = static_cast<const Poppler::FormFieldChoice&>(field);
            state.Choices = choice.currentChoices();
            state.EditChoice = choice.editChoice();
            break;
        }
        // A signature carries no value here; its state holds only the page, id and type.
        case Poppler::FormField::FormSignature:
            break;
    }
    return state;
}

bool FieldState::Matches(const Poppler::FormField& field) const {
    return field.id() == Id && static_cast<int>(field.type()) == Type;
}

void FieldState::ApplyTo(Poppler::FormField& field) const {
    switch (field.type()) {
        case Poppler::FormField::FormText:
            static_cast<Poppler::FormFieldText&>(field).setText(Text);
            break;
        case Poppler::FormField::FormButton:
            static_cast<Poppler::FormFieldButton&>(field).setState(Checked);
            break;
        case Poppler::FormField::FormChoice: {
            // A choice picked and a text typed replace each other.
            auto& choice = static_cast<Poppler::FormFieldChoice&>(field);
            // A typed text is applied only when nothing is picked, the field is editable and the
            // text is not empty; otherwise the picked indices are set, even an empty list. For
            // example, Choices {} with EditChoice "x" sets the text, while Choices {2} picks entry
            // 2.
            if (Choices.isEmpty() && choice.isEditable() && !EditChoice.isEmpty()) {
                choice.setEditChoice(EditChoice);
            } else {
                choice.setCurrentChoices(Choices);
            }
            break;
        }
        case Poppler::FormField::FormSignature:
            break;
    }
}

// The field order here must match operator>> below, field for field.
QDataStream& operator<<(QDataStream& out, const RenderJob& job) {
    return out << job.Id << job.Page << job.Scale << job.Rotation << job.Region;
}

QDataStream& operator>>(QDataStream& in, RenderJob& job) {
    return in >> job.Id >> job.Page >> job.Scale >> job.Rotation >> job.Region;
}

// The same order as operator>> below; a field added to one must be added to both.
QDataStream& operator<<(QDataStream& out, const FieldState& state) {
    return out << state.Page << state.Id << state.Type << state.Text << state.Checked << state.Choices
               << state.EditChoice;
}

QDataStream& operator>>(QDataStream& in, FieldState& state) {
    return in >> state.Page >> state.Id >> state.Type >> state.Text >> state.Checked >> state.Choices >>
           state.EditChoice;
}

QByteArray DocumentCommand(const QByteArray& pdf, int renderHints) {
    // The process reads the bytes and then the hints, in this order.
    return Framed(Command::Document, [&](QDataStream& out) { out << pdf << renderHints; });
}

QByteArray EditCommand(const FieldState& state) {
    return Framed(Command::Edit, [&](QDataStream& out) { out << state; });
}

QByteArray RenderCommand(const RenderJob& job) {
    return Framed(Command::Render, [&](QDataStream& out) { out << job; });
}

QByteArray AbortCommand() {
    // An empty function: the command has no payload.
    return Framed(Command::Abort, {});
}

}  // namespace kestrelon::platform::pdfrender
