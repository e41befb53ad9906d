#include "email/FvFormSendEmail.h"

#include "email/AttachmentIcons.h"
#include "email/EmailLogging.h"
#include "email/MimeMessage.h"
#include "platform/core/Application.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/Launcher.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/LayoutControl.h"
#include "platform/widgets/MainForm.h"
#include "platform/widgets/WindowPlacement.h"
#include "services/DMSystem.h"
#include "services/FvDMFolderUtils.h"
#include "services/LayoutControlHelpers.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "ui/FvFramePDFViewer.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrelon {

namespace {

const QString kFormName = QStringLiteral("FormSendEmail");
constexpr int kDesignWidth = 579;
constexpr int kDesignHeight = 725;

void FillEdit(platform::MRUComboEdit* edit, const TAddressList& list) {
    edit->SetText(list.CommaText());
}

// The preview of a PDF attachment. The file is the user's own: fields edited here are written into it only
// when the user says so as the window closes, and Cancel keeps the window open.
class PdfPreviewWindow : public QDialog {
public:
    explicit PdfPreviewWindow(QWidget* owner) : QDialog(owner) {
        setObjectName(QStringLiteral("FormPDFPreview"));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }

    void done(int result) override {
        if (Frame != nullptr && !Frame->CloseQuery()) return;
        QDialog::done(result);
    }

    TFramePDFViewer* Frame = nullptr;
};

}  // namespace

void SendEmail(const QString& address) {
    auto module = std::make_unique<TDMSendMail>();
    module->AddTo(address);
    if (module->ActionSendUsingDefaultClient->Enabled()) {
        module->ActionSendUsingDefaultClient->Execute();
        return;
    }
    {
        TFormSendEmail dialog(nullptr, module.get());
        if (dialog.exec() == QDialog::Accepted) module->ActionSendUsingSMTP->Execute();
    }
    // A send under way reports later; its module goes once it has.
    if (module->Sending()) {
        TDMSendMail* sending = module.release();
        QObject::connect(sending, &TDMSendMail::SendFinished, sending, &QObject::deleteLater);
    }
}

void InstallSendEmailHandler() {
    TDMSystem::SetSendEmailHandler(&SendEmail);
}

TFormSendEmail::TFormSendEmail(QWidget* owner, QObject* dataModule) : QDialog(owner) {
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Send Email"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildForm();
    BuildPropertiesStore();
    {
        const TDMFolderUtils folders;
        cxPropertiesStore1.SetStorageName(
            QDir(TDMFolderUtils::GetSettingsFolder()).filePath(kFormName + QStringLiteral("_settings.ini")));
    }
    module_ = qobject_cast<TDMSendMail*>(dataModule);
    AfterConstruction();
}

TFormSendEmail::~TFormSendEmail() {
    for (auto [edit, item] : KeptLists()) {
        try {
            item->LookupItems = edit->Items();
            TDMFolderUtils::SaveMRUItems(*item);
        } catch (const platform::Exception& error) {
            qCWarning(lcEmail) << error.Message();
        }
    }
    SetAcceptDroppedFiles(false);
    cxPropertiesStore1.StoreTo();
}

void TFormSendEmail::BuildForm() {
    resize(kDesignWidth, kDesignHeight);
    FillAttachmentIcons(cxImageList2);

    cxTextEditFrom = new QLineEdit(this);
    cxTextEditFrom->setObjectName("cxTextEditFrom");
    cxMRUEditReplyTo = NewAddressEdit("cxMRUEditReplyTo");
    cxTextEditSubject = new QLineEdit(this);
    cxTextEditSubject->setObjectName("cxTextEditSubject");
    hintIcon = new QLabel(this);
    hintIcon->setObjectName("hintIcon");
    hintIcon->setPixmap(MenuImages().MainMenu.Image(MainMenuImage::Information));
    hintText =
        new QLabel(QStringLiteral("To specify multiple addresses, separate each address with a comma or semi-colon\n"
                                  "Example: driver@haulage.example; office@haulage.example"),
                   this);
    hintText->setObjectName("hintText");
    hintText->setWordWrap(true);
    cxMRUEditTo = NewAddressEdit("cxMRUEditTo");
    cxMRUEditCC = NewAddressEdit("cxMRUEditCC");
    cxMRUEditBCC = NewAddressEdit("cxMRUEditBCC");
    cxMemoMessage = new QPlainTextEdit(this);
    cxMemoMessage->setObjectName("cxMemoMessage");
    cxMemoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dxListViewControl1 = new QListWidget(this);
    dxListViewControl1->setObjectName("dxListViewControl1");
    dxListViewControl1->setViewMode(QListView::IconMode);
    dxListViewControl1->setIconSize(cxImageList2.Size());
    dxListViewControl1->setGridSize(QSize(120, 56));
    dxListViewControl1->setWordWrap(true);
    dxListViewControl1->setResizeMode(QListView::Adjust);
    dxListViewControl1->setMovement(QListView::Static);
    dxListViewControl1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dxListViewControl1->setFrameShape(QFrame::NoFrame);
    // Its wish follows its items, so that the wrapped line below it does not claim the text's room.
    dxListViewControl1->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    dxListViewControl1->installEventFilter(this);
    dxListViewControl1->viewport()->installEventFilter(this);
    connect(dxListViewControl1, &QListWidget::itemDoubleClicked, this, [this] { dxListViewControl1DblClick(); });
    cxButtonAddAttachment = new QPushButton(QStringLiteral("Add Attachment..."), this);
    cxButtonAddAttachment->setObjectName("cxButtonAddAttachment");
    cxButtonAddAttachment->setAutoDefault(false);
    connect(cxButtonAddAttachment, &QPushButton::clicked, this, [this] { cxButtonAddAttachmentClick(); });
    cxButtonOK = new QPushButton(QStringLiteral("Send"), this);
    cxButtonOK->setObjectName("cxButtonOK");
    cxButtonOK->setDefault(true);
    connect(cxButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    cxButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cxButtonCancel->setObjectName("cxButtonCancel");
    cxButtonCancel->setAutoDefault(false);
    connect(cxButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Top to bottom: the address group, the text, a splitter, the attachments and the button row, on the
    // layout control with the dialog's margins around it.
    auto* root = new QVBoxLayout(this);
    // The control keeps a padding of its own; together they make the dialog's 12-pixel margins.
    root->setContentsMargins(4, 4, 4, 0);
    dxLayoutControl1 = new platform::LayoutControl(this, QStringLiteral("dxLayoutControl1"));
    root->addWidget(dxLayoutControl1);
    platform::LayoutControl& layout = *dxLayoutControl1;
    // The address group scrolls when the dialog is too low for it: it lies on a layout control of its own,
    // without padding, inside a scroll area that is the first item of the dialog's control.
    dxLayoutGroupAddressesScroll = new QScrollArea(this);
    dxLayoutGroupAddressesScroll->setObjectName("dxLayoutGroupAddressesScroll");
    dxLayoutGroupAddressesScroll->setFrameShape(QFrame::NoFrame);
    dxLayoutGroupAddressesScroll->setWidgetResizable(true);
    dxLayoutGroupAddressesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dxLayoutControlAddresses = new platform::LayoutControl(nullptr, QStringLiteral("dxLayoutControlAddresses"));
    dxLayoutControlAddresses->layout()->setContentsMargins(0, 0, 0, 0);
    dxLayoutGroupAddressesScroll->setWidget(dxLayoutControlAddresses);
    platform::LayoutControl& fields = *dxLayoutControlAddresses;
    fields.BeginUpdate();
    platform::LayoutGroup* addresses = fields.AddGroup(fields.Root(), "dxLayoutGroupAddresses", "New Group");
    fields.AddItem(addresses, "dxLayoutItemFrom", "From:", cxTextEditFrom);
    fields.AddItem(addresses, "dxLayoutItemReplyTo", "Reply to:", cxMRUEditReplyTo);
    fields.AddItem(addresses, "dxLayoutItemSubject", "Subject:", cxTextEditSubject);
    auto* hintRow = new QWidget;
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 8, 0, 0);
    hintLayout->addWidget(hintIcon, 0, Qt::AlignTop);
    hintLayout->addWidget(hintText, 1);
    fields.AddItem(addresses, "dxLayoutItemHint", {}, hintRow)->SetShowCaption(false);
    fields.AddItem(addresses, "dxLayoutItemTo", "To:", cxMRUEditTo);
    fields.AddItem(addresses, "dxLayoutItemCC", "cc:", cxMRUEditCC);
    fields.AddItem(addresses, "dxLayoutItemBCC", "bcc:", cxMRUEditBCC);
    fields.EndUpdate();
    layout.BeginUpdate();
    layout.AddItem(layout.Root(), "dxLayoutItemAddresses", {}, dxLayoutGroupAddressesScroll)->SetShowCaption(false);
    platform::LayoutItem* memo = layout.AddItem(layout.Root(), "dxLayoutItemMessage", "Message:", cxMemoMessage);
    memo->SetShowCaption(false);
    memo->SetAlignVert(platform::LayoutAlign::Client);
    layout.AddSplitter(layout.Root(), "dxLayoutSplitterItem1");
    platform::LayoutGroup* attachments = layout.AddGroup(layout.Root(), "dxLayoutGroupAttachments", "New Group");
    attachments->SetAlignVert(platform::LayoutAlign::Client);
    platform::LayoutItem* list =
        layout.AddItem(attachments, "dxLayoutItemAttachments", "Attachments:", dxListViewControl1);
    list->SetCaptionPosition(platform::LayoutCaptionPosition::Top);
    list->SetAlignVert(platform::LayoutAlign::Client);
    layout.AddLabel(attachments, "dxLayoutItemDoubleClick",
                    "Double-click an attachment to view or edit it prior to sending");
    platform::LayoutGroup* buttons =
        layout.AddGroup(layout.Root(), "dxLayoutGroupButtons", "New Group", platform::LayoutDirection::Horizontal);
    platform::LayoutItem* add = layout.AddItem(buttons, "dxLayoutItemAddAttachment", {}, cxButtonAddAttachment);
    add->SetShowCaption(false);
    add->SetAlignHorz(platform::LayoutAlign::Start);
    platform::LayoutItem* send = layout.AddItem(buttons, "dxLayoutItemSend", {}, cxButtonOK);
    send->SetShowCaption(false);
    send->SetAlignHorz(platform::LayoutAlign::End);
    platform::LayoutItem* cancel = layout.AddItem(buttons, "dxLayoutItemCancel", {}, cxButtonCancel);
    cancel->SetShowCaption(false);
    cancel->SetAlignHorz(platform::LayoutAlign::End);
    layout.EndUpdate();

    // The address captions share one width, so the edits line up.
    int captionWidth = 0;
    for (const char* name : {"dxLayoutItemFrom", "dxLayoutItemReplyTo", "dxLayoutItemSubject", "dxLayoutItemTo",
                             "dxLayoutItemCC", "dxLayoutItemBCC"})
        if (auto* item = qobject_cast<platform::LayoutItem*>(fields.Find(name)); item && item->CaptionLabel())
            captionWidth = std::max(captionWidth, item->CaptionLabel()->sizeHint().width());
    for (const char* name : {"dxLayoutItemFrom", "dxLayoutItemReplyTo", "dxLayoutItemSubject", "dxLayoutItemTo",
                             "dxLayoutItemCC", "dxLayoutItemBCC"})
        if (auto* item = qobject_cast<platform::LayoutItem*>(fields.Find(name)); item && item->CaptionLabel())
            item->CaptionLabel()->setMinimumWidth(captionWidth);
}

// The dialog's file is outside input: a value the dialog cannot take is passed over.
void TFormSendEmail::BuildPropertiesStore() {
    using platform::ParsePropertyInteger;
    platform::PropertyStore& store = cxPropertiesStore1;
    store.SetActive(false);
    for (platform::MRUComboEdit* edit : {cxMRUEditBCC, cxMRUEditCC, cxMRUEditTo}) {
        const QString component = edit->objectName();
        store.AddProperty(
            component, "Properties.EditMask", [edit] { return edit->EditMask(); },
            [edit](const QString& value) { edit->SetEditMask(value); });
        store.AddProperty(
            component, "Properties.MaskKind", [edit] { return edit->MaskKind(); }, [](const QString&) {});
        store.AddProperty(
            component, "Text", [edit] { return edit->Text(); }, [edit](const QString& value) { edit->SetText(value); });
    }
    store.AddProperty(
        kFormName, "DefaultMonitor", [this] { return defaultMonitor_; },
        [this](const QString& value) {
            static const QStringList monitors{"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"};
            for (const QString& monitor : monitors)
                if (value.trimmed().compare(monitor, Qt::CaseInsensitive) == 0) defaultMonitor_ = monitor;
        });
    store.AddProperty(
        kFormName, "Height", [this] { return QString::asprintf("%i", height()); },
        [this](const QString& value) {
            if (const auto height = ParsePropertyInteger(value); height && *height > 0 && *height < 100000)
                resize(width(), *height);
        });
    store.AddProperty(
        kFormName, "Left", [this] { return QString::asprintf("%i", x()); },
        [this](const QString& value) {
            if (const auto left = ParsePropertyInteger(value); left && std::abs(*left) < 100000) move(*left, y());
        });
    store.AddProperty(
        kFormName, "Top", [this] { return QString::asprintf("%i", y()); },
        [this](const QString& value) {
            if (const auto top = ParsePropertyInteger(value); top && std::abs(*top) < 100000) move(x(), *top);
        });
    store.AddProperty(
        kFormName, "Width", [this] { return QString::asprintf("%i", width()); },
        [this](const QString& value) {
            if (const auto width = ParsePropertyInteger(value); width && *width > 0 && *width < 100000)
                resize(*width, height());
        });
}

void TFormSendEmail::AfterConstruction() {
    if (cxPropertiesStore1.RestoreFrom()) {
        platform::FitWindowToScreen(*this);
    } else {
        QWidget* mainForm = platform::MainForm();
        defaultMonitor_ = QStringLiteral("dmDesktop");
        if (mainForm != nullptr) {
            resize(mainForm->width() / 10 * 4, mainForm->height() / 10 * 8);
            move(mainForm->frameGeometry().center() - QPoint(width() / 2, height() / 2));
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        }
        cxPropertiesStore1.StoreTo();
        growAtShow_ = true;
    }
    HideNewGroupBorders(*dxLayoutControl1);
    HideNewGroupBorders(*dxLayoutControlAddresses);
    // The groups are for arranging only: their "New Group" captions do not show.
    dxLayoutControlAddresses->Find("dxLayoutGroupAddresses")->SetShowCaption(false);
    for (const char* name : {"dxLayoutGroupAttachments", "dxLayoutGroupButtons"})
        dxLayoutControl1->Find(name)->SetShowCaption(false);

    if (module_ != nullptr) {
        module_->LoadDefaults();
        cxTextEditFrom->setText(module_->From);
        cxTextEditSubject->setText(module_->Subject);
        FillEdit(cxMRUEditTo, module_->GetToList());
        FillEdit(cxMRUEditCC, module_->GetCcList());
        FillEdit(cxMRUEditBCC, module_->GetBccList());
        FillEdit(cxMRUEditReplyTo, module_->GetReplyToList());
        cxMemoMessage->setPlainText(module_->GetPlainText().join('\n'));
        for (const QString& path : module_->GetAttachments()) AddAttachmentItem(path);
    }

    for (auto [edit, item] : KeptLists()) {
        TDMFolderUtils::LoadMRUItems(*item);
        edit->SetItems(item->LookupItems);
    }
}

// An address edit: masked, no button, and the entered text goes to the top of its list.
platform::MRUComboEdit* TFormSendEmail::NewAddressEdit(const char* name) {
    auto* edit = new platform::MRUComboEdit(this);
    edit->setObjectName(name);
    edit->SetEditMask(QString::fromLatin1(kAddressEditMask));
    edit->Button()->setVisible(false);
    connect(edit->lineEdit(), &QLineEdit::editingFinished, edit,
            [edit] { edit->AddCurrentTextToList(kMRUMaxItemCount); });
    return edit;
}

std::vector<std::pair<platform::MRUComboEdit*, MRURepositoryItem*>> TFormSendEmail::KeptLists() {
    return {{cxMRUEditTo, &cxEditRepositorySendEmailMRUTo},
            {cxMRUEditCC, &cxEditRepositorySendEmailMRUCC},
            {cxMRUEditBCC, &cxEditRepositorySendEmailMRUBCC}};
}

void TFormSendEmail::AddAttachmentFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return;
    // A pipe or a device would block or never end the send; only the file's kind is looked at here.
    if (!info.isFile()) {
        platform::MessageDlg(NotRegularFileText(path), platform::DialogType::Error, platform::DialogButton::OK);
        return;
    }
    if (module_ != nullptr) module_->AddAttachment(path);
    AddAttachmentItem(path);
}

void TFormSendEmail::AddAttachmentItem(const QString& path) {
    auto* item = new QListWidgetItem(cxImageList2.Icon(AttachmentIconIndex(path)), QFileInfo(path).fileName());
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    dxListViewControl1->addItem(item);
}

void TFormSendEmail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormSendEmail::FormShow() {
    // The fonts are final once the dialog is polished.
    cxMemoMessage->setMinimumHeight(MessageHeight(kComfortableMessageLines));
    dxListViewControl1->setMinimumHeight(ListRowHeight());
    // The rule's size is often too low for the address group beside the ten lines of text and the
    // attachments' row; at the first open the dialog grows as far as the screen allows.
    if (growAtShow_) {
        growAtShow_ = false;
        layout()->activate();
        GrowToShowEverything();
    }
    if (QGuiApplication::screens().size() == 1 && (x() < 0 || y() < 0)) move(std::max(0, x()), std::max(0, y()));
    if (module_ != nullptr) SetAcceptDroppedFiles(true);
    if (cxMRUEditTo->Text().isEmpty())
        cxMRUEditTo->setFocus();
    else if (cxTextEditSubject->text().isEmpty())
        cxTextEditSubject->setFocus();
    else
        setFocus();
}

// A line is as high as the text's own layout makes it: that rounds each line's ascent and descent up, a pixel
// above the font's line spacing in some fonts, so counting by the spacing leaves the last line cut.
int TFormSendEmail::MessageHeight(int lines) const {
    QTextDocument probe;
    probe.setDocumentLayout(new QPlainTextDocumentLayout(&probe));
    probe.setDefaultFont(cxMemoMessage->document()->defaultFont());
    // The last block holds the document's bottom margin too; the first of two is one line alone.
    probe.setPlainText(QStringLiteral("Xg\nXg"));
    const qreal line = probe.documentLayout()->blockBoundingRect(probe.firstBlock()).height();
    const QMargins margins = cxMemoMessage->contentsMargins();
    return static_cast<int>(std::ceil(lines * line)) +
           2 * static_cast<int>(std::ceil(cxMemoMessage->document()->documentMargin())) + margins.top() +
           margins.bottom();
}

int TFormSendEmail::ListRowHeight() const {
    return dxListViewControl1->gridSize().height() + 2 * dxListViewControl1->spacing() +
           2 * dxListViewControl1->frameWidth();
}

// The limit is set on the item that holds the scroll area, the element the dialog's control lays out.
QWidget* TFormSendEmail::AddressesFrame() const {
    return dxLayoutControl1->Find("dxLayoutItemAddresses")->Frame();
}

// The hint wraps, so the group's height follows the width it is given.
int TFormSendEmail::AddressesHeight() const {
    const int forWidth = dxLayoutControlAddresses->heightForWidth(dxLayoutGroupAddressesScroll->viewport()->width());
    return forWidth > 0 ? forWidth : dxLayoutControlAddresses->sizeHint().height();
}

int TFormSendEmail::HeightWithoutAddresses() const {
    return layout()->minimumSize().height() - AddressesFrame()->minimumHeight();
}

void TFormSendEmail::GrowToShowEverything() {
    const int wanted = HeightWithoutAddresses() + AddressesHeight();
    const QMargins frame = platform::FrameMarginsOf(*this);
    const QRect work = platform::AvailableGeometryFor(frameGeometry().topLeft(), frameGeometry().size());
    const int grown = std::min(wanted, work.height() - frame.top() - frame.bottom());
    if (grown <= height()) return;
    // Grown about its centre, so that it stays centred on the main window.
    platform::PlaceWindow(*this, pos() - QPoint(0, (grown - height()) / 2), QSize(width(), grown));
}

// The text keeps ten lines and the attachments a row. The address group keeps its whole height while the
// dialog has room for it beside them; in a lower dialog it gives way down to a third of the dialog and
// scrolls. Its controls know their height only once they are laid out, so the limit follows after the
// resize has been handled.
void TFormSendEmail::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int wanted = AddressesHeight();
            const int room = isVisible() ? std::max(height() / 3, height() - HeightWithoutAddresses()) : height() / 3;
            AddressesFrame()->setMinimumHeight(std::min(wanted, room));
        },
        Qt::QueuedConnection);
}

void TFormSendEmail::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFormSendEmail::FormClose() {
    if (!platform::Application::Terminated()) SetAcceptDroppedFiles(false);
    if (module_ == nullptr) return;
    module_->IdMessage1.FromAddress = cxTextEditFrom->text();
    module_->Subject = cxTextEditSubject->text();
    module_->GetToList().Clear();
    module_->GetCcList().Clear();
    module_->GetBccList().Clear();
    module_->AddTo(cxMRUEditTo->Text());
    module_->AddCc(cxMRUEditCC->Text());
    module_->AddBcc(cxMRUEditBCC->Text());
    module_->GetReplyToList().Clear();
    module_->AddReplyTo(cxMRUEditReplyTo->Text());
    const QString text = cxMemoMessage->toPlainText();
    module_->GetPlainText() = text.isEmpty() ? QStringList() : text.split('\n');
    for (auto [edit, item] : KeptLists()) edit->AddCurrentTextToList(item->MaxItemCount);
}

void TFormSendEmail::cxButtonAddAttachmentClick() {
    platform::OpenFileDialog& dialog = GetDMSystem().OpenDialog1;
    dialog.Filter = QStringLiteral("All files (*.*)|*.*");
    if (dialog.Execute()) AddAttachmentFile(dialog.FileName);
}

void TFormSendEmail::SetAcceptDroppedFiles(bool accept) {
    acceptDrops_ = accept;
    dxListViewControl1->setAcceptDrops(accept);
    dxListViewControl1->viewport()->setAcceptDrops(accept);
}

bool TFormSendEmail::ApplicationEvents1Message(QEvent* event) {
    if (!acceptDrops_ || module_ == nullptr) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasUrls()) return false;
        drag->acceptProposedAction();
        return true;
    }
    if (event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    for (const QUrl& url : drop->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        // A path longer than the drop buffer arrives cut short, names no file and is skipped.
        AddAttachmentFile(url.toLocalFile().left(kDropPathBuffer - 1));
    }
    drop->acceptProposedAction();
    return true;
}

bool TFormSendEmail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dxListViewControl1->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop))
        return ApplicationEvents1Message(event);
    if (watched == dxListViewControl1 && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) dxListViewControl1KeyUp(46);
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSendEmail::dxListViewControl1KeyUp(int key) {
    if (key != 46) return;
    const QList<QListWidgetItem*> selected = dxListViewControl1->selectedItems();
    for (QListWidgetItem* item : selected) {
        dxListViewControl1Deletion(item);
        delete item;
    }
}

void TFormSendEmail::dxListViewControl1Deletion(QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    item->setData(Qt::UserRole, QVariant());
    if (module_ == nullptr) return;
    QStringList& attachments = module_->GetAttachments();
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        if (attachments[i].compare(path, Qt::CaseInsensitive) == 0) {
            attachments.removeAt(i);
            break;
        }
    }
}

void TFormSendEmail::dxListViewControl1DblClick() {
    QListWidgetItem* item = dxListViewControl1->currentItem();
    if (item == nullptr) return;
    const QString path = item->data(Qt::UserRole).toString();
    if (QFileInfo(path).fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseSensitive)) {
        ShowPdfPreview(path);
        return;
    }
    if (!platform::StartDetached(QStringLiteral("xdg-open"), {path}, QFileInfo(path).absolutePath()))
        qCDebug(lcEmail) << "The attachment could not be opened:" << path;
}

void TFormSendEmail::ShowPdfPreview(const QString& path) {
    // The dialog's own child: the manager stacks it over the dialog, and the dialog, not the main window,
    // is what it returns to.
    PdfPreviewWindow window(this);
    window.setWindowTitle(path);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        window.Frame = new TFramePDFViewer(&window, path);
    } catch (const platform::Exception& error) {
        platform::MessageDlg(error.Message(), platform::DialogType::Error, platform::DialogButton::OK);
        return;
    }
    layout->addWidget(window.Frame);
    if (QWidget* mainForm = platform::MainForm()) {
        window.resize(static_cast<int>(mainForm->width() * 0.8), static_cast<int>(mainForm->height() * 0.9));
        window.move(mainForm->frameGeometry().center() - QPoint(window.width() / 2, window.height() / 2));
    }
    window.exec();
    // However the preview ended, the operator goes on in the dialog: in front, with the keyboard.
    raise();
    activateWindow();
}

}  // namespace kestrelon
