/*
 * Sends every file and folder request through ShowFileDialog. That function asks the innermost
 * ScopedFileDialogAnswerer when one exists, declines on the offscreen platform, and otherwise
 * opens a Qt dialog parented to the active window. Answerers form a stack through a file-level
 * pointer: each constructor pushes itself and each destructor restores the one it hid, so they
 * must be destroyed in reverse order of creation. The three dialog classes pack their fields into
 * a request and copy a path back only when one is returned.
 */
#include "platform/widgets/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace kestrelon::platform {
namespace {

// Top of the answerer stack; null while no answerer lives.
ScopedFileDialogAnswerer* currentAnswerer = nullptr;

// Qt's dialogs return an empty string on cancel, which becomes nullopt; any other path is
// normalised with QDir::cleanPath.
std::optional<QString> Nonempty(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return QDir::cleanPath(path);
}

}  // namespace

QString QtNameFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split('|');
    QStringList filters;
    // Text and pattern parts are read in pairs, and a trailing text with no pattern part is
    // dropped. Example: "Text (*.txt)|*.txt;*.log|All (*.*)|*.*" becomes "Text (*.txt *.log);;All
    // (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        const int open = text.lastIndexOf('(');
        // The text's own bracketed list is removed because the patterns are rebuilt from the
        // pattern part; open > 0 keeps a text that is nothing but brackets.
        if (open > 0 && text.endsWith(')')) text = text.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == "*.*") pattern = "*";
        }
        filters << text + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

ScopedFileDialogAnswerer::ScopedFileDialogAnswerer(FileDialogAnswerer answerer)
    : answerer_(std::move(answerer)), outer_(currentAnswerer) {
    currentAnswerer = this;
}

ScopedFileDialogAnswerer::~ScopedFileDialogAnswerer() {
    currentAnswerer = outer_;
}

std::optional<QString> ShowFileDialog(const FileDialogRequest& request) {
    if (currentAnswerer != nullptr) {
        // The request is recorded even when the answer function is empty, and an empty answer
        // function counts as cancel.
        currentAnswerer->requests_.push_back(request);
        return currentAnswerer->answerer_ ? currentAnswerer->answerer_(request) : std::nullopt;
    }
    if (QGuiApplication::platformName() == "offscreen") {
        qWarning("File dialog \"%s\" not shown (offscreen); taken as cancelled", qPrintable(request.Caption));
        return std::nullopt;
    }
    QWidget* parent = QApplication::activeWindow();
    if (request.Kind == FileDialogKind::SelectFolder)
        return Nonempty(QFileDialog::getExistingDirectory(parent, request.Caption, request.InitialFolder));
    // Open and save start at the proposed name inside the initial folder, or at the folder alone
    // when no name is proposed.
    const QString start =
        request.FileName.isEmpty() ? request.InitialFolder : QDir(request.InitialFolder).filePath(request.FileName);
    if (request.Kind == FileDialogKind::SaveFile) {
        QFileDialog dialog(parent, request.Caption, start, QtNameFilter(request.Filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(request.DefaultExt);
        // A dialog that is accepted with no selected file also counts as cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return Nonempty(dialog.selectedFiles().front());
    }
    return Nonempty(QFileDialog::getOpenFileName(parent, request.Caption, start, QtNameFilter(request.Filter)));
}

bool OpenFileDialog::Execute() {
    // The default-extension field is left empty because it applies to saving only.
    const auto chosen = ShowFileDialog({FileDialogKind::OpenFile, Title, InitialDir, FileName, Filter, {}});
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

bool SaveFileDialog::Execute() {
    const FileDialogRequest request{FileDialogKind::SaveFile, Title, InitialDir, FileName, Filter, DefaultExt};
    const auto chosen = ShowFileDialog(request);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

bool FolderBrowser::Execute() {
    const auto chosen = ShowFileDialog({FileDialogKind::SelectFolder, DialogCaption, Folder, {}, {}, {}});
    if (!chosen) return false;
    Folder = *chosen;
    return true;
}

}  // namespace kestrelon::platform
