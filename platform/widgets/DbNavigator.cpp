/*
 * Builds a row of tool buttons that drive a data set through a DataLink, plus a label showing the
 * current record number and the record count. Each button is stored in buttons_ at its
 * NavigatorButton index. A click goes through ClickButton, where OnButtonClick can claim it before
 * DoButtonAction makes the data-set call. UpdateButtons recomputes each button's enabled state and
 * the info text. It runs after every action, on the link's active and state changes, on data
 * changes that come with no field, and whenever the source, the format or the button set changes.
 */
#include "platform/widgets/DbNavigator.h"

#include <QHBoxLayout>
#include <exception>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"

namespace kestrelon::platform {

using namespace NavigatorButton;

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    AddButton(First, QStringLiteral("|\u25C0"), tr("First"));
    AddButton(PriorPage, QStringLiteral("\u25C0\u25C0"), tr("Prior Page"));
    AddButton(Prior, QStringLiteral("\u25C0"), tr("Prior"));
    AddButton(Next, QStringLiteral("\u25B6"), tr("Next"));
    AddButton(NextPage, QStringLiteral("\u25B6\u25B6"), tr("Next Page"));
    AddButton(Last, QStringLiteral("\u25B6|"), tr("Last"));
    AddButton(Insert, QStringLiteral("+"), tr("Insert"));
    AddButton(Append, QStringLiteral("+|"), tr("Append"));
    AddButton(Delete, QStringLiteral("\u2212"), tr("Delete"));
    AddButton(Edit, QStringLiteral("\u270E"), tr("Edit"));
    AddButton(Post, QStringLiteral("\u2714"), tr("Post"));
    AddButton(Cancel, QStringLiteral("\u2716"), tr("Cancel"));
    AddButton(Refresh, QStringLiteral("\u21BB"), tr("Refresh"));
    AddButton(SaveBookmark, QStringLiteral("\u2691"), tr("Save Bookmark"));
    AddButton(GotoBookmark, QStringLiteral("\u21AA"), tr("Goto Bookmark"));
    AddButton(Filter, QStringLiteral("\u2A0D"), tr("Filter"));
    // No filter dialog belongs to this navigator: the button is there for its index only.
    SetButtonVisible(Filter, false);
    infoPanel_ = new QLabel(this);
    infoPanel_->setObjectName(QStringLiteral("InfoPanel"));
    infoPanel_->setAlignment(Qt::AlignCenter);
    infoPanel_->setMargin(3);
    infoPanel_->setFrameShape(QFrame::StyledPanel);
    infoPanel_->setVisible(false);
    // Reserves the width of the sample text plus 8 pixels, so the panel keeps a steady size for a
    // four-digit index and count instead of resizing as the numbers change.
    infoPanel_->setMinimumWidth(infoPanel_->fontMetrics().horizontalAdvance(QStringLiteral("0000 of 0000")) + 8);
    layout_->addWidget(infoPanel_);
    layout_->addStretch(1);
    link_.OnActiveChange = [this] { UpdateButtons(); };
    // A change to one field leaves the buttons as they are; only a change reported with no field
    // refreshes them.
    link_.OnDataChange = [this](Field* field) {
        if (!field) UpdateButtons();
    };
    link_.OnStateChange = [this] { UpdateButtons(); };
    // Sets the initial state with no data source: every data button is disabled and both
    // placeholders read 0.
    UpdateButtons();
}

DbNavigator::~DbNavigator() = default;

void DbNavigator::AddButton(int index, const QString& glyph, const QString& hint) {
    auto* button = new QToolButton(this);
    button->setText(glyph);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(24);
    // The index is captured by value, so each button reports its own index; going through
    // ClickButton lets OnButtonClick see toolbar clicks too.
    connect(button, &QToolButton::clicked, this, [this, index] { ClickButton(index); });
    // Grows the vector when needed and fills any gap with nullptr; Button returns those nulls and
    // every caller skips them. For example, adding index 16 to a 16-entry vector resizes it to 17.
    if (index >= static_cast<int>(buttons_.size())) buttons_.resize(index + 1, nullptr);
    buttons_[index] = button;
    // The layout position equals the index. The sixteen built-ins fill positions 0 to 15, so a
    // custom button at index 16 lands after them and before the info panel and stretch.
    layout_->insertWidget(index, button);
}

void DbNavigator::SetDataSource(DataSource* source) {
    link_.SetDataSource(source);
    UpdateButtons();
}

QToolButton* DbNavigator::Button(int index) const {
    // A negative or too-large index gives nullptr, so every setter that takes an index ignores bad
    // indexes silently.
    return index >= 0 && index < ButtonCount() ? buttons_[index] : nullptr;
}

void DbNavigator::SetButtonVisible(int index, bool visible) {
    if (QToolButton* button = Button(index)) button->setVisible(visible);
}

bool DbNavigator::ButtonVisible(int index) const {
    QToolButton* button = Button(index);
    // Uses isHidden rather than isVisible, so a button that was not hidden reports true even while
    // the navigator itself is not shown.
    return button && !button->isHidden();
}

void DbNavigator::SetButtonHint(int index, const QString& hint) {
    if (QToolButton* button = Button(index)) button->setToolTip(hint);
}

int DbNavigator::AddCustomButton(const QIcon& icon, const QString& hint) {
    // The new index is the current count. After the sixteen built-ins, custom buttons therefore
    // get 16, 17 and so on, in the order they are added.
    const int index = ButtonCount();
    AddButton(index, QString(), hint);
    buttons_[index]->setIcon(icon);
    // A null icon would leave a blank button, so a text glyph gives it something to click.
    if (icon.isNull()) buttons_[index]->setText(QStringLiteral("?"));
    // Enables the new button, because UpdateButtons enables every custom button.
    UpdateButtons();
    return index;
}

void DbNavigator::SetInfoPanelFormat(const QString& format) {
    infoFormat_ = format;
    UpdateButtons();
}

void DbNavigator::SetInfoPanelVisible(bool visible) {
    // Changes visibility only. UpdateButtons keeps writing the text, so InfoPanelText is current
    // whether or not the panel is shown.
    infoPanel_->setVisible(visible);
}

QString DbNavigator::InfoPanelText() const {
    return infoPanel_->text();
}

void DbNavigator::ClickButton(int index) {
    // Indexes with no button, whether gaps or out of range, run neither the handler nor the
    // action.
    if (!Button(index)) return;
    bool handled = false;
    if (OnButtonClick) OnButtonClick(*this, index, handled);
    if (!handled) DoButtonAction(index);
}

void DbNavigator::DoButtonAction(int index) {
    DataSet* dataSet = link_.GetDataSet();
    // With no data set or an inactive link, nothing happens and the buttons are not refreshed.
    if (!dataSet || !link_.Active()) return;
    try {
        switch (index) {
            case First:
                dataSet->First();
                break;
            case PriorPage:
                // Moves back by the page size; with the default of 10, from record 25 the target
                // is record 15.
                dataSet->MoveBy(-pageSize_);
                break;
            case Prior:
                dataSet->Prior();
                break;
            case Next:
                dataSet->Next();
                break;
            case NextPage:
                dataSet->MoveBy(pageSize_);
                break;
            case Last:
                dataSet->Last();
                break;
            case Insert:
                dataSet->Insert();
                break;
            case Append:
                dataSet->Append();
                break;
            case Delete:
                // On an empty data set, Delete does nothing and no confirmation is asked.
                if (dataSet->IsEmpty()) break;
                // Any answer other than Yes leaves the record in place.
                if (confirmDelete_ && MessageDlg(tr("Delete record?"), DialogType::Confirmation,
                                                 DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
                    break;
                dataSet->Delete();
                break;
            case Edit:
                dataSet->Edit();
                break;
            case Post:
                dataSet->Post();
                break;
            case Cancel:
                dataSet->Cancel();
                break;
            case Refresh:
                dataSet->CheckBrowseMode();
                dataSet->Refresh();
                break;
            case SaveBookmark:
                // The bookmark is only a record number; 0 means none is saved.
                bookmark_ = dataSet->RecNo();
                break;
            case GotoBookmark:
                // Jumps only to a number within 1 to RecordCount; a bookmark of 12 on a data set
                // now holding 10 records does nothing.
                if (bookmark_ > 0 && bookmark_ <= dataSet->RecordCount()) dataSet->SetRecNo(bookmark_);
                break;
            default:
                break;
        }
    } catch (const Exception& error) {
        // The message is shown, and the buttons are still refreshed below, because the data set
        // may have changed state before it threw.
        ShowErrorMessage(error.Message());
    }
    UpdateButtons();
}

void DbNavigator::UpdateButtons() {
    DataSet* dataSet = link_.GetDataSet();
    const bool active = link_.Active() && dataSet;
    const DataSetState state = active ? dataSet->State() : DataSetState::Inactive;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    // Short-circuiting keeps dataSet from being dereferenced when it is inactive. An empty data
    // set counts as being at both ends, so all six move buttons go disabled.
    const bool empty = !active || dataSet->IsEmpty();
    // At record 1, First, PriorPage and Prior are disabled; when RecNo equals RecordCount, Next,
    // NextPage and Last are.
    const bool atFirst = empty || dataSet->RecNo() <= 1;
    const bool atLast = empty || dataSet->RecNo() >= dataSet->RecordCount();
    auto enable = [this](int index, bool on) {
        if (QToolButton* button = Button(index)) button->setEnabled(on);
    };
    enable(First, active && !atFirst);
    enable(PriorPage, active && !atFirst);
    enable(Prior, active && !atFirst);
    enable(Next, active && !atLast);
    enable(NextPage, active && !atLast);
    enable(Last, active && !atLast);
    enable(Insert, active);
    enable(Append, active);
    enable(Delete, active && !empty);
    enable(Edit, active && !empty && !editing);
    enable(Post, active && editing);
    enable(Cancel, active && editing);
    enable(Refresh, active);
    enable(SaveBookmark, active && !empty);
    // Enabled whenever a bookmark has been saved, even one beyond the current count;
    // DoButtonAction checks the range.
    enable(GotoBookmark, active && bookmark_ > 0);
    enable(Filter, active);
    // Custom buttons stay enabled even with no active data set, because their handlers decide what
    // a click means.
    for (int index = FirstCustom; index < ButtonCount(); ++index) enable(index, true);

    QString text = infoFormat_;
    // With the format "[RecordIndex] of [RecordCount]" on record 3 of 20, the text becomes "3 of
    // 20"; when inactive, both placeholders read 0.
    text.replace(QStringLiteral("[RecordIndex]"), QString::number(active ? dataSet->RecNo() : 0));
    text.replace(QStringLiteral("[RecordCount]"), QString::number(active ? dataSet->RecordCount() : 0));
    infoPanel_->setText(text);
}

}  // namespace kestrelon::platform
