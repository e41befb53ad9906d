// The data navigator: move, insert, delete, edit, post, cancel and refresh buttons on a data source, custom
// buttons after them, and an info panel such as "Scale [RecordIndex] of [RecordCount]".
#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/data/DataSource.h"

class QHBoxLayout;

namespace kestrelon::platform {

// Button indexes; custom buttons follow from FirstCustom on, in the order they were added.
namespace NavigatorButton {
enum Index : int {
    First = 0,
    PriorPage = 1,
    Prior = 2,
    Next = 3,
    NextPage = 4,
    Last = 5,
    Insert = 6,
    Append = 7,
    Delete = 8,
    Edit = 9,
    Post = 10,
    Cancel = 11,
    Refresh = 12,
    SaveBookmark = 13,
    GotoBookmark = 14,
    Filter = 15,
    FirstCustom = 16,
};
}  // namespace NavigatorButton

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    // Gets the index; setting handled suppresses the button's own action.
    using ButtonClickHandler = std::function<void(DbNavigator& sender, int buttonIndex, bool& handled)>;

    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return link_.GetDataSource(); }

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    QToolButton* Button(int index) const;
    void SetButtonVisible(int index, bool visible);
    bool ButtonVisible(int index) const;
    void SetButtonHint(int index, const QString& hint);
    // Returns the new button's index.
    int AddCustomButton(const QIcon& icon, const QString& hint);
    // Rows moved by PriorPage and NextPage.
    void SetPageSize(int rows) { pageSize_ = rows; }
    // Ask "Delete record?" before the navigator's own delete (on by default).
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    // "[RecordIndex]" and "[RecordCount]" are replaced by the current row's number and the row count.
    void SetInfoPanelFormat(const QString& format);
    void SetInfoPanelVisible(bool visible);
    QString InfoPanelText() const;

    ButtonClickHandler OnButtonClick;

    // Clicks a button as the user would (the handler first, then the own action unless handled).
    void ClickButton(int index);
    // The button's own action on the data source.
    void DoButtonAction(int index);

private:
    void AddButton(int index, const QString& glyph, const QString& hint);
    void UpdateButtons();

    QHBoxLayout* layout_;
    std::vector<QToolButton*> buttons_;
    QLabel* infoPanel_;
    QString infoFormat_;
    DataLink link_;
    int pageSize_ = 10;
    int bookmark_ = 0;
    bool confirmDelete_ = true;
};

}  // namespace kestrelon::platform
