// The compose dialog: sender, reply-to, subject, To, cc and bcc, the text and the attachments of one message
// of the sending module, edited before it goes out by SMTP. Also the program's one entry into e-mail.
#pragma once

#include "email/FvDMSendMail.h"
#include "platform/core/PropertyStore.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/MRUEdit.h"
#include "services/FvDMFolderUtils.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace kestrelon {

namespace platform {
class LayoutControl;
}

// Sends a message to the address: through the default mail client when the settings choose it, else
// through this dialog and SMTP.
void SendEmail(const QString& address);

// Makes the system services module's send-e-mail button call SendEmail. Start-up calls it once.
void InstallSendEmailHandler();

class TFormSendEmail : public QDialog {
    Q_OBJECT

public:
    // The data module must be a sending module; anything else leaves the dialog editing nothing.
    explicit TFormSendEmail(QWidget* owner, QObject* dataModule);
    // Saves the address lists and stores the dialog's settings file.
    ~TFormSendEmail() override;

    // Adds the file when it exists (links followed) to the module and the list; otherwise nothing. A path
    // that is not a regular file is refused with a message.
    void AddAttachmentFile(const QString& path);
    void AddAttachmentItem(const QString& path);

    void cxButtonAddAttachmentClick();
    void dxListViewControl1DblClick();
    void dxListViewControl1Deletion(QListWidgetItem* item);
    void dxListViewControl1KeyUp(int key);

    QString SettingsFileName() const { return cxPropertiesStore1.StorageName(); }
    // Switched on at show and off at close and at deletion.
    bool AcceptsDroppedFiles() const { return acceptDrops_; }

    platform::LayoutControl* dxLayoutControl1;
    // The address group's own control and the scroll area that holds it.
    QScrollArea* dxLayoutGroupAddressesScroll;
    platform::LayoutControl* dxLayoutControlAddresses;
    QLineEdit* cxTextEditFrom;
    platform::MRUComboEdit* cxMRUEditReplyTo;
    QLineEdit* cxTextEditSubject;
    QLabel* hintIcon;
    QLabel* hintText;
    platform::MRUComboEdit* cxMRUEditTo;
    platform::MRUComboEdit* cxMRUEditCC;
    platform::MRUComboEdit* cxMRUEditBCC;
    QPlainTextEdit* cxMemoMessage;
    QListWidget* dxListViewControl1;
    QPushButton* cxButtonAddAttachment;
    QPushButton* cxButtonOK;
    QPushButton* cxButtonCancel;
    // The lists of the To, cc and bcc edits; the Reply-to edit's list is neither read nor written.
    MRURepositoryItem cxEditRepositorySendEmailMRUTo{QStringLiteral("cxEditRepositorySendEmailMRUTo"), {}};
    MRURepositoryItem cxEditRepositorySendEmailMRUCC{QStringLiteral("cxEditRepositorySendEmailMRUCC"), {}};
    MRURepositoryItem cxEditRepositorySendEmailMRUBCC{QStringLiteral("cxEditRepositorySendEmailMRUBCC"), {}};
    platform::ImageList cxImageList2{QStringLiteral("cxImageList2"), {24, 24}};
    platform::PropertyStore cxPropertiesStore1;

    static constexpr int kDropPathBuffer = 2048;
    // The message lines the text shows at the least.
    static constexpr int kComfortableMessageLines = 10;
    // The mask of the address edits: letters, digits, ".", "_", "@", "," and ";".
    static constexpr auto kAddressEditMask = "[0-9a-zA-Z._@,;]+";

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void BuildPropertiesStore();
    void AfterConstruction();
    // The height of the text showing the lines.
    int MessageHeight(int lines) const;
    // One row of attachment icons with their names.
    int ListRowHeight() const;
    QWidget* AddressesFrame() const;
    // The height the address group needs to show whole at its width.
    int AddressesHeight() const;
    // The least height of everything but the address group (the text with its ten lines included).
    int HeightWithoutAddresses() const;
    // Grows the dialog's height (never shrinks it) until the address group shows whole beside the text's ten
    // lines and the attachments' row, as far as the work area of its screen allows.
    void GrowToShowEverything();
    void FormShow();
    void FormClose();
    // Dropped files on the attachment list.
    bool ApplicationEvents1Message(QEvent* event);
    void SetAcceptDroppedFiles(bool accept);
    void ShowPdfPreview(const QString& path);
    platform::MRUComboEdit* NewAddressEdit(const char* name);
    // The three edits whose lists are kept, each with its repository item.
    std::vector<std::pair<platform::MRUComboEdit*, MRURepositoryItem*>> KeptLists();

    QPointer<TDMSendMail> module_;
    QString defaultMonitor_ = QStringLiteral("dmDesktop");
    bool acceptDrops_ = false;
    bool growAtShow_ = false;  // a first open, sized by the rule
};

}  // namespace kestrelon
