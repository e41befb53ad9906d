// Where every file of the program lives: the folder scheme, the settings-folder switch, the
// most-recently-used list files, and the shared folder-name and file-name editors.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/core/Action.h"
#include "platform/core/PropertyStore.h"
#include "platform/widgets/ButtonEdit.h"
#include "platform/widgets/FileDialogs.h"

namespace kestrelon {

// The value of the settings-folder switch in the arguments (program name excluded): "-" or "--", the
// name in any letter case, the value appended (after an optional ":" or "=") or as the next argument unless
// that begins with "-". The first match decides; %NAME% references are expanded. Empty without one.
QString GetSettingsFolderSwitch(const QStringList& arguments);
// The same over CommandLineArguments().
QString GetSettingsFolderSwitch();

// The arguments after the program name: this process's command line, or those a test has set.
QStringList CommandLineArguments();

// Stands in for the command line while it lives; the innermost one counts. Main thread only.
class ScopedCommandLineArguments {
public:
    explicit ScopedCommandLineArguments(QStringList arguments);
    ~ScopedCommandLineArguments();
    ScopedCommandLineArguments(const ScopedCommandLineArguments&) = delete;
    ScopedCommandLineArguments& operator=(const ScopedCommandLineArguments&) = delete;

private:
    friend QStringList CommandLineArguments();

    QStringList arguments_;
    ScopedCommandLineArguments* outer_;
};

// The entries an MRU list keeps at most, and the largest list file that is read (far above what that
// many entries take; a larger file is not a list of ours).
inline constexpr int kMRUMaxItemCount = 25;
inline constexpr qint64 kMRUMaxFileSize = 1024 * 1024;

// An MRU edit repository item as its list file sees it: the component name and the list entries.
struct MRURepositoryItem {
    QString Name;
    QStringList LookupItems;
    int MaxItemCount = kMRUMaxItemCount;
};

enum class MRUDuplicates { NotAllowed, Allowed };

// The browse and folder actions that the folder module and the system services module both carry, in one
// action list, with the folder choice that "Select Folder" runs. Each module gives the folder actions their
// handlers and its own captions.
struct BrowseFolderActions {
    explicit BrowseFolderActions(QObject* owner);

    platform::ActionList* ActionListBrowseFolder;
    platform::Action* ActionBrowseFolderAppData;
    platform::Action* ActionBrowseFolderAppDocuments;
    platform::Action* ActionBrowseFolderPersonal;
    // "Select Folder".
    platform::Action* ActionBrowseForFolder;
    // "&Open...", Ctrl+O; whoever binds it gives it its handler.
    platform::Action* ActionFileOpen;
    platform::Action* ActionDeleteFolderLayout;
    // The folder choice that ActionBrowseForFolder runs.
    platform::FolderBrowser ActionBrowseForFolderBrowser;
};

// The buttons of the folder-name and file-name editors, which the folder module and the system services
// module both carry, over the module's folder choice ("Select Folder": the action and its browser) and its
// open-file dialog. The modules differ only in the options.
class BrowseFolderButtons {
public:
    struct Options {
        // An empty folder editor's choice starts at the open dialog's folder (else at the empty text).
        bool StartEmptyAtDialogFolder = false;
        // "View": opens the editor's folder.
        std::function<void(const QString&)> View;
        // "Open": where the dialog starts for a text without a folder.
        std::function<QString()> FallbackFolder;
    };

    // Gives the action its handler: it runs the browser and remembers whether the choice was confirmed.
    BrowseFolderButtons(platform::Action& browseForFolder, platform::FolderBrowser& browser,
                        platform::OpenFileDialog& openDialog, Options options);

    // "Select Folder", "View", "Clear" (indexes 0 to 2). A chosen folder other than the text becomes the
    // editor's value and the open dialog's folder.
    void FolderNameButtonClick(platform::ButtonEdit& sender, int buttonIndex);
    // "Open", "Clear" (indexes 0 and 1); the open dialog's title is the caption and it starts in the text's
    // folder with the text's file name.
    void FileNameButtonClick(platform::ButtonEdit& sender, int buttonIndex, const QString& caption);

private:
    platform::Action& browseForFolder_;
    platform::FolderBrowser& browser_;
    platform::OpenFileDialog& openDialog_;
    Options options_;
    bool accepted_ = false;  // whether the last run of the folder choice was confirmed
};

// The folder data module. The getters are static; constructing the module makes its store folder.
class TDMFolderUtils : public QObject, public BrowseFolderActions {
    Q_OBJECT

public:
    explicit TDMFolderUtils(QObject* owner = nullptr);
    ~TDMFolderUtils() override;

    // Each getter returns its path without a trailing separator; see the fallbacks beside each.
    static QString GetAppDocumentsFolder();  // made when missing; else <Public Documents>
    static QString GetSettingsFolder();      // made when missing; else the application data folder
    static QString GetLayoutFolder();        // made when missing; else the application data folder
    static QString GetLogFolder();           // not made here; failures reach the caller
    static QString GetLogFileExt();
    static QString GetAppDataFolder();      // made when missing; else <ProgramData>
    static QString GetPersonalFolder();     // not made here
    static QString GetPersonalAppFolder();  // made when missing; else <Documents>
    // <switch folder or application documents folder>/Ferrovane/<product>/Settings, made when missing;
    // else the application documents folder.
    static QString GetStoreFolder();

    // Opens the folder in the file manager; %NAME% references are expanded. Failures are not reported.
    static void OpenFolderInExplorer(const QString& path);

    static QString GetMRUFileName(const MRURepositoryItem& item);
    // A missing or unreadable file gives an empty list, and so does a file above kMRUMaxFileSize or one that
    // is not a regular file (with a warning; the file stays). Of a file longer than the item's MaxItemCount
    // the last lines, the newest, are kept.
    static void LoadMRUItems(MRURepositoryItem& item);
    // Throws platform::Exception when the file cannot be written. Temporary files that an interrupted save
    // left beside it are removed.
    static void SaveMRUItems(const MRURepositoryItem& item);
    // Appends a non-empty text; without duplicates, a text already listed in any letter case is skipped. A
    // list past its MaxItemCount loses its first (oldest) entries.
    static void AddMRUItem(MRURepositoryItem& item, const QString& text, MRUDuplicates duplicates);

    void ActionBrowseFolderAppDataExecute();
    void ActionBrowseFolderAppDocumentsExecute();
    void ActionBrowseFolderPersonalExecute();
    // Empties the Layout folder of the application documents folder. Links inside are removed, never
    // followed. Throws platform::Exception, deleting nothing, when that folder cannot be made.
    void ActionDeleteFolderLayoutExecute();
    void cxEditRepositoryFolderUtilsFolderNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex);
    void cxEditRepositoryFolderUtilsFileNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex);

    QString DialogCaption() const { return dialogCaption_; }

    // Over ActionBrowseForFolder.Caption and dxOpenFileDialog1.InitialDir; used only around "Select Folder".
    platform::PropertyStore cxPropertiesStore1;
    platform::OpenFileDialog dxOpenFileDialog1;
    // Folder closed, folder open, clear, open.
    std::vector<QIcon> cxImageList1;
    // Buttons "Select Folder" (default), "View Folder", "Clear".
    platform::ButtonEditProperties cxEditRepositoryFolderUtilsFolderName;
    // Buttons "Open" (default), "Clear".
    platform::ButtonEditProperties cxEditRepositoryFolderUtilsFileName;

private:
    QString dialogCaption_;
    BrowseFolderButtons browseButtons_;
};

}  // namespace kestrelon
