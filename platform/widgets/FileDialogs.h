// The file and folder pickers, shown as Qt file dialogs or answered by a test instead.
//
// With no answerer and the "offscreen" platform (as every test runs), nothing is shown: the request is
// written to the warning log and counts as cancelled, so a forgotten dialog never blocks a test.
// Main thread only.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kestrelon::platform {

enum class FileDialogKind { OpenFile, SelectFolder, SaveFile };

struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::OpenFile;
    QString Caption;
    QString InitialFolder;
    QString FileName;    // open and save: the name proposed in the dialog
    QString Filter;      // open and save: the Windows form, "text|patterns|text|patterns"
    QString DefaultExt;  // save only: appended when the chosen name has no extension
};

// The chosen path, or nullopt when the dialog was cancelled.
using FileDialogAnswerer = std::function<std::optional<QString>(const FileDialogRequest& request)>;

std::optional<QString> ShowFileDialog(const FileDialogRequest& request);

// A Windows filter ("All files (*.*)|*.*") in Qt's form ("All files (*)"); "*.*" matches every file.
QString QtNameFilter(const QString& windowsFilter);

// Answers every file dialog while it lives and records it; the innermost one answers.
class ScopedFileDialogAnswerer {
public:
    explicit ScopedFileDialogAnswerer(FileDialogAnswerer answerer);
    ~ScopedFileDialogAnswerer();
    ScopedFileDialogAnswerer(const ScopedFileDialogAnswerer&) = delete;
    ScopedFileDialogAnswerer& operator=(const ScopedFileDialogAnswerer&) = delete;

    const std::vector<FileDialogRequest>& Requests() const { return requests_; }

private:
    friend std::optional<QString> ShowFileDialog(const FileDialogRequest& request);

    FileDialogAnswerer answerer_;
    std::vector<FileDialogRequest> requests_;
    ScopedFileDialogAnswerer* outer_;
};

// The open-file dialog component: on a confirmed Execute, FileName holds the chosen file.
class OpenFileDialog {
public:
    QString Title;
    QString InitialDir;
    QString FileName;
    QString Filter;

    bool Execute();
};

// The save-file dialog component: asks before overwriting; on a confirmed Execute, FileName holds the file.
class SaveFileDialog {
public:
    QString Title;
    QString InitialDir;
    QString FileName;
    QString Filter;
    QString DefaultExt;

    bool Execute();
};

// The folder choice of a browse-for-folder action: starts at Folder and, when confirmed, holds the choice.
class FolderBrowser {
public:
    QString DialogCaption;
    QString Folder;

    bool Execute();
};

}  // namespace kestrelon::platform
