/*
 * Works out the program's folders (application documents, settings, layout, app data, personal,
 * store) from known system folders, reads the settings-folder switch from the command line, keeps
 * most-recently-used lists in one text file per list, and wires the folder-name and file-name edit
 * buttons and the browse actions. ScopedCommandLineArguments lets a caller put its own argument
 * list in place of the process arguments for as long as the object lives. TDMFolderUtils hands the
 * click handling to BrowseFolderButtons, which works on the shared folder browser, open-file
 * dialog and "Select Folder" action. Around each "Select Folder" click, a properties store saves
 * the action's caption and the dialog's start folder to an ini file.
 */
#include "services/FvDMFolderUtils.h"

#include "platform/core/AtomicSave.h"
#include "platform/core/BoundedFile.h"
#include "services/Logging.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <optional>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/KnownFolders.h"
#include "platform/core/Paths.h"
#include "platform/core/TextLines.h"
#include "platform/widgets/DeferredIcon.h"
#include "services/FolderScheme.h"

namespace kestrelon {
namespace {

using platform::PathCombine;

// The innermost live ScopedCommandLineArguments; each one keeps the one it replaced in outer_, so
// scopes must end in the reverse order of their creation.
ScopedCommandLineArguments* currentArguments = nullptr;

// The Layout folder of the application documents folder itself, never a fallback; nullopt when it cannot be made.
std::optional<QString> RealLayoutFolder() {
    try {
        // Built straight from the public documents folder, unlike GetLayoutFolder, whose fallback
        // is the app data folder, so a deletion can never land there.
        const QString layout = PathCombine(MakerProductFolder(platform::PublicDocumentsFolder()), "Layout");
        if (MakeFolder(layout, FolderCreation::AllLevels)) return layout;
    } catch (const std::exception& error) {
        // A path that no folder can have: there is no Layout folder to empty.
        qCDebug(lcServices) << "No Layout folder:" << error.what();
    }
    // Reached when the folder could not be made or a step threw.
    return std::nullopt;
}

// Removes everything below the folder. Links are removed themselves, never followed; entries that cannot
// be removed (no right, in use) stay where they are.
void DeleteFolderContents(const QString& folder) {
    QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A linked folder goes to the else branch and is removed as a link, so the recursion never
        // leaves the folder's own tree.
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteFolderContents(entry.filePath());
            // rmdir only succeeds on an emptied folder, so a subfolder that kept an entry stays.
            dir.rmdir(entry.fileName());
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

bool FolderIsEmpty(const QString& folder) {
    // Same filter as DeleteFolderContents, so hidden and system leftovers count as contents.
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct FolderPathParts {
    QString folder;
    QString fileName;
};

// "/a/b.txt" gives {"/a", "b.txt"}; "/b.txt" gives {"/", "b.txt"}; "b.txt" gives an empty folder,
// for which the caller takes its fallback folder. Only '/' is searched for.
FolderPathParts SplitFilePath(const QString& path) {
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return {QString(), path};
    return {slash == 0 ? QString("/") : path.left(slash), path.mid(slash + 1)};
}

// Made when first drawn: the module is built before the skin's style is installed, and its buttons show late.
QIcon StandardGlyph(QStyle::StandardPixmap pixmap) {
    // A console tool has no style, so it gets empty icons.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
    return platform::DeferredIcon([pixmap] { return QApplication::style()->standardIcon(pixmap); });
}

std::vector<QIcon> FolderUtilsGlyphs() {
    // The order is relied on by index: 0 closed folder, 1 open folder, 2 clear, 3 open, as used by
    // the button lists in the constructor.
    return {StandardGlyph(QStyle::SP_DirClosedIcon), StandardGlyph(QStyle::SP_DirOpenIcon),
            StandardGlyph(QStyle::SP_LineEditClearButton), StandardGlyph(QStyle::SP_DialogOpenButton)};
}

}  // namespace

QString GetSettingsFolderSwitch(const QStringList& arguments) {
    static const QString name = "settings-folder";
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A leading "/" starts a path here, not a switch.
        const int prefix = argument.startsWith("--") ? 2 : argument.startsWith('-') ? 1 : 0;
        // The match is a case-insensitive prefix, so "-Settings-FolderX" also matches and its
        // value is "X".
        if (prefix == 0 || !argument.mid(prefix).startsWith(name, Qt::CaseInsensitive)) continue;
        QString value;
        // For example, "--settings-folder=/cfg" gives "/cfg". A bare "-settings-folder" takes the
        // next argument, unless that argument starts with '-' or there is none; then the value is
        // empty.
        if (argument.size() > prefix + name.size()) {
            value = argument.mid(prefix + name.size());
            // "-settings-folder:DIR" as on Windows, "--settings-folder=DIR" as on Linux.
            if (value.startsWith(':') || value.startsWith('=')) value.remove(0, 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith('-')) {
            value = arguments[i + 1];
        }
        // Returns at the first matching switch, even with an empty value, so any later switch is
        // ignored.
        return platform::ExpandEnvironmentStrings(value);
    }
    return {};
}

QString GetSettingsFolderSwitch() {
    return GetSettingsFolderSwitch(CommandLineArguments());
}

QStringList CommandLineArguments() {
    // The process list drops its first entry, the program itself.
    if (currentArguments != nullptr) return currentArguments->arguments_;
    return QCoreApplication::arguments().mid(1);
}

ScopedCommandLineArguments::ScopedCommandLineArguments(QStringList arguments)
    : arguments_(std::move(arguments)), outer_(currentArguments) {
    currentArguments = this;
}

ScopedCommandLineArguments::~ScopedCommandLineArguments() {
    currentArguments = outer_;
}

TDMFolderUtils::TDMFolderUtils(QObject* owner)
    : QObject(owner),
      BrowseFolderActions(this),
      cxImageList1(FolderUtilsGlyphs()),
      browseButtons_(*ActionBrowseForFolder, ActionBrowseForFolderBrowser, dxOpenFileDialog1,
                     {.StartEmptyAtDialogFolder = true,
                      .View = &TDMFolderUtils::OpenFolderInExplorer,
                      .FallbackFolder = &TDMFolderUtils::GetPersonalAppFolder}) {
    setObjectName("DMFolderUtils");

    ActionBrowseFolderAppData->SetOnExecute([this] { ActionBrowseFolderAppDataExecute(); });
    ActionBrowseFolderAppDocuments->SetOnExecute([this] { ActionBrowseFolderAppDocumentsExecute(); });
    ActionBrowseFolderPersonal->SetOnExecute([this] { ActionBrowseFolderPersonalExecute(); });
    ActionFileOpen->SetHint("Open|Opens an existing file");
    ActionDeleteFolderLayout->SetCaption("Delete Layout Folder");
    ActionDeleteFolderLayout->SetOnExecute([this] { ActionDeleteFolderLayoutExecute(); });

    dxOpenFileDialog1.Filter = "All files (*.*)|*.*";

    // A button's index is its position here: 0 select, 1 view, 2 clear, matching the cases in
    // BrowseFolderButtons::FolderNameButtonClick.
    cxEditRepositoryFolderUtilsFolderName.Buttons = {
        {"Select Folder", cxImageList1[0], platform::EditButtonRole::Default},
        {"View Folder", cxImageList1[1], platform::EditButtonRole::Normal},
        {"Clear", cxImageList1[2], platform::EditButtonRole::Normal},
    };
    cxEditRepositoryFolderUtilsFolderName.OnButtonClick = [this](platform::ButtonEdit& sender, int index) {
        cxEditRepositoryFolderUtilsFolderNamePropertiesButtonClick(sender, index);
    };
    cxEditRepositoryFolderUtilsFileName.Buttons = {
        {"Open", cxImageList1[3], platform::EditButtonRole::Default},
        {"Clear", cxImageList1[2], platform::EditButtonRole::Normal},
    };
    cxEditRepositoryFolderUtilsFileName.OnButtonClick = [this](platform::ButtonEdit& sender, int index) {
        cxEditRepositoryFolderUtilsFileNamePropertiesButtonClick(sender, index);
    };

    // The store is read and written only by the explicit RestoreFrom and StoreTo calls in the
    // folder-name handler.
    cxPropertiesStore1.SetActive(false);
    cxPropertiesStore1.AddProperty(
        "ActionBrowseForFolder", "Caption", [this] { return ActionBrowseForFolder->Caption(); },
        [this](const QString& value) { ActionBrowseForFolder->SetCaption(value); });
    cxPropertiesStore1.AddProperty(
        "dxOpenFileDialog1", "InitialDir", [this] { return dxOpenFileDialog1.InitialDir; },
        [this](const QString& value) { dxOpenFileDialog1.InitialDir = value; });
    // The ini file sits in GetStoreFolder, which follows the settings-folder switch.
    cxPropertiesStore1.SetStorageName(PathCombine(GetStoreFolder(), "TDMFolderUtils_settings.ini"));
    dialogCaption_ = "Select Folder";
}

TDMFolderUtils::~TDMFolderUtils() = default;

QString TDMFolderUtils::GetAppDocumentsFolder() {
    const QString publicDocuments = platform::PublicDocumentsFolder();
    // The first lambda gives the maker/product folder below the public documents folder, made at
    // all levels; the second gives the public documents folder itself as the fallback.
    return FolderOrFallback([&] { return MakerProductFolder(publicDocuments); }, FolderCreation::AllLevels,
                            [&] { return publicDocuments; });
}

QString TDMFolderUtils::GetSettingsFolder() {
    // Settings and Layout fall back to the app data folder, not to the documents folder.
    return FolderOrFallback([] { return PathCombine(GetAppDocumentsFolder(), "Settings"); }, FolderCreation::AllLevels,
                            [] { return GetAppDataFolder(); });
}

QString TDMFolderUtils::GetLayoutFolder() {
    return FolderOrFallback([] { return PathCombine(GetAppDocumentsFolder(), "Layout"); }, FolderCreation::AllLevels,
                            [] { return GetAppDataFolder(); });
}

QString TDMFolderUtils::GetLogFolder() {
    // Only combined, never made here.
    return PathCombine(GetAppDocumentsFolder(), "Log");
}

QString TDMFolderUtils::GetLogFileExt() {
    return "json";
}

QString TDMFolderUtils::GetAppDataFolder() {
    const QString programData = platform::ProgramDataFolder();
    return FolderOrFallback([&] { return MakerProductFolder(programData); }, FolderCreation::AllLevels,
                            [&] { return programData; });
}

QString TDMFolderUtils::GetPersonalFolder() {
    return platform::DocumentsFolder();
}

QString TDMFolderUtils::GetPersonalAppFolder() {
    const QString documents = platform::DocumentsFolder();
    return FolderOrFallback([&] { return MakerProductFolder(documents); }, FolderCreation::AllLevels,
                            [&] { return documents; });
}

QString TDMFolderUtils::GetStoreFolder() {
    return FolderOrFallback(
        [] {
            // Without the switch this is the Settings folder of the scheme, not a second maker and product
            // folder below the application documents folder.
            QString base = GetSettingsFolderSwitch();
            if (base.isEmpty()) base = platform::PublicDocumentsFolder();
            // With the switch "/cfg" this is MakerProductFolder("/cfg")/Settings; without it, the
            // same path GetSettingsFolder builds when its folder can be made.
            return PathCombine(MakerProductFolder(base), "Settings");
        },
        FolderCreation::AllLevels, [] { return GetAppDocumentsFolder(); });
}

void TDMFolderUtils::OpenFolderInExplorer(const QString& path) {
    ShowFolder(platform::ExpandEnvironmentStrings(path));
}

QString TDMFolderUtils::GetMRUFileName(const MRURepositoryItem& item) {
    const TDMFolderUtils folderUtils;
    // The list's file is its Name, with the extension changed to txt, in the settings folder.
    return platform::ChangeFileExt(PathCombine(folderUtils.GetSettingsFolder(), item.Name), "txt");
}

void TDMFolderUtils::LoadMRUItems(MRURepositoryItem& item) {
    item.LookupItems.clear();
    QByteArray content;
    // A file that is missing, unreadable or over kMRUMaxFileSize leaves the list empty.
    if (platform::ReadBoundedFile(GetMRUFileName(item), kMRUMaxFileSize, content) != platform::FileRead::Read) return;
    item.LookupItems = platform::TextLines(QString::fromUtf8(content));
    // AddMRUItem appends the newest at the end, so the last lines are the ones kept.
    const qsizetype keep = std::max(0, item.MaxItemCount);
    // For example, 12 lines with MaxItemCount 10 drops the first 2 and keeps the newest 10; a
    // negative MaxItemCount counts as 0 and empties the list.
    if (item.LookupItems.size() > keep) item.LookupItems.remove(0, item.LookupItems.size() - keep);
}

void TDMFolderUtils::SaveMRUItems(const MRURepositoryItem& item) {
    const QString fileName = GetMRUFileName(item);
    QByteArray content;
    // One UTF-8 line per entry, each ending in '\n', which is what LoadMRUItems splits again.
    for (const QString& line : item.LookupItems) content += line.toUtf8() + '\n';
    QString error;
    // On failure, throws with the file name and the save's error text.
    if (!platform::SaveFileAtomically(fileName, content, &error))
        throw platform::Exception(QString("Cannot create file \"%1\". %2").arg(fileName, error));
}

void TDMFolderUtils::AddMRUItem(MRURepositoryItem& item, const QString& text, MRUDuplicates duplicates) {
    if (text.isEmpty()) return;
    // The duplicate test ignores letter case; with duplicates allowed, the same text can be listed
    // twice.
    if (duplicates == MRUDuplicates::NotAllowed && item.LookupItems.contains(text, Qt::CaseInsensitive)) return;
    item.LookupItems.append(text);
    // The oldest entries, at the front, make room.
    if (item.LookupItems.size() > item.MaxItemCount)
        item.LookupItems.remove(0, item.LookupItems.size() - std::max(0, item.MaxItemCount));
}

void TDMFolderUtils::ActionBrowseFolderAppDataExecute() {
    OpenFolderInExplorer(GetAppDataFolder());
}

void TDMFolderUtils::ActionBrowseFolderAppDocumentsExecute() {
    OpenFolderInExplorer(GetAppDocumentsFolder());
}

void TDMFolderUtils::ActionBrowseFolderPersonalExecute() {
    OpenFolderInExplorer(GetPersonalFolder());
}

void TDMFolderUtils::ActionDeleteFolderLayoutExecute() {
    // Uses RealLayoutFolder, not GetLayoutFolder, so when the Layout folder cannot be made, the
    // delete does not turn to the app data folder.
    const std::optional<QString> layout = RealLayoutFolder();
    if (!layout) throw platform::Exception("The Layout folder cannot be found; nothing was deleted.");
    // A link standing in for the folder is removed itself; its target is left untouched.
    if (QFileInfo(*layout).isSymLink()) {
        QFile::remove(*layout);
    } else {
        DeleteFolderContents(*layout);
        // Fails, leaving the folder, when some entry could not be removed.
        QDir().rmdir(*layout);
    }
    // Makes the folder again. The message shows only when the new folder is empty, so leftovers
    // silence it without an error.
    const std::optional<QString> renewed = RealLayoutFolder();
    if (renewed && FolderIsEmpty(*renewed))
        platform::MessageDlg("The contents of the Layout folder have been deleted.", platform::DialogType::Information,
                             platform::DialogButton::OK);
}

BrowseFolderActions::BrowseFolderActions(QObject* owner)
    : ActionListBrowseFolder(new platform::ActionList("ActionListBrowseFolder", owner)),
      ActionBrowseFolderAppData(&ActionListBrowseFolder->Add("ActionBrowseFolderAppData")),
      ActionBrowseFolderAppDocuments(&ActionListBrowseFolder->Add("ActionBrowseFolderAppDocuments")),
      ActionBrowseFolderPersonal(&ActionListBrowseFolder->Add("ActionBrowseFolderPersonal")),
      ActionBrowseForFolder(&ActionListBrowseFolder->Add("ActionBrowseForFolder")),
      ActionFileOpen(&ActionListBrowseFolder->Add("ActionFileOpen")),
      ActionDeleteFolderLayout(&ActionListBrowseFolder->Add("ActionDeleteFolderLayout")) {
    ActionBrowseForFolder->SetCaption("Select Folder");
    ActionBrowseForFolderBrowser.DialogCaption = "Select Folder";
    ActionFileOpen->SetCaption("&Open...");
    ActionFileOpen->SetShortcut(QKeySequence("Ctrl+O"));
}

BrowseFolderButtons::BrowseFolderButtons(platform::Action& browseForFolder, platform::FolderBrowser& browser,
                                         platform::OpenFileDialog& openDialog, Options options)
    : browseForFolder_(browseForFolder), browser_(browser), openDialog_(openDialog), options_(std::move(options)) {
    // Routing the browse through the action lets FolderNameButtonClick learn from accepted_
    // whether the user confirmed.
    browseForFolder_.SetOnExecute([this] { accepted_ = browser_.Execute(); });
}

void BrowseFolderButtons::FolderNameButtonClick(platform::ButtonEdit& sender, int buttonIndex) {
    switch (buttonIndex) {
        case 0: {
            browser_.DialogCaption = browseForFolder_.Caption();
            const QString text = sender.Text();
            // An empty field with StartEmptyAtDialogFolder starts the browse at the open dialog's
            // start folder.
            browser_.Folder = text.isEmpty() && options_.StartEmptyAtDialogFolder ? openDialog_.InitialDir : text;
            // Cleared first, so a stale true from an earlier run cannot count as this run's
            // acceptance.
            accepted_ = false;
            browseForFolder_.Execute();
            // The field changes only when the choice is accepted and differs from the current
            // text.
            if (accepted_ && browser_.Folder != text) sender.ChangeValue(browser_.Folder);
            // Updated even on cancel, so the next empty-field browse starts where the browser last
            // stood.
            openDialog_.InitialDir = browser_.Folder;
            break;
        }
        case 1:
            // The view callback is OpenFolderInExplorer, as set in the TDMFolderUtils constructor.
            options_.View(sender.Text());
            break;
        case 2:
            sender.ChangeValue(QString());
            break;
        default:
            break;
    }
}

void BrowseFolderButtons::FileNameButtonClick(platform::ButtonEdit& sender, int buttonIndex, const QString& caption) {
    switch (buttonIndex) {
        case 0: {
            openDialog_.Title = caption;
            const QString text = sender.Text();
            if (!text.isEmpty()) {
                const FolderPathParts parts = SplitFilePath(text);
                // For example, "report.csv" starts in FallbackFolder (GetPersonalAppFolder), while
                // "/data/report.csv" starts in "/data".
                openDialog_.InitialDir = parts.folder.isEmpty() ? options_.FallbackFolder() : parts.folder;
                openDialog_.FileName = parts.fileName;
            }
            // An empty field keeps the start folder and file name from the dialog's last use.
            if (openDialog_.Execute() && openDialog_.FileName != text) sender.ChangeValue(openDialog_.FileName);
            break;
        }
        case 1:
            sender.ChangeValue(QString());
            break;
        default:
            break;
    }
}

// The store keeps the choice's caption and folder between runs of "Select Folder", and only there.
void TDMFolderUtils::cxEditRepositoryFolderUtilsFolderNamePropertiesButtonClick(platform::ButtonEdit& sender,
                                                                                int buttonIndex) {
    // Restoring before and storing after carries the action's caption and the dialog's start
    // folder through the ini file between runs.
    if (buttonIndex == 0) cxPropertiesStore1.RestoreFrom();
    browseButtons_.FolderNameButtonClick(sender, buttonIndex);
    if (buttonIndex == 0) cxPropertiesStore1.StoreTo();
}

void TDMFolderUtils::cxEditRepositoryFolderUtilsFileNamePropertiesButtonClick(platform::ButtonEdit& sender,
                                                                              int buttonIndex) {
    // The file dialog's title is dialogCaption_, which the constructor sets to "Select Folder".
    browseButtons_.FileNameButtonClick(sender, buttonIndex, dialogCaption_);
}

}  // namespace kestrelon
