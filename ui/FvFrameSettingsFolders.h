// The Folders page: where the program keeps its files, each folder a link that opens it, and the button
// that empties the Layout folder.
#pragma once

#include <QWidget>
#include <memory>

#include "services/FvDMFolderUtils.h"

class QAbstractButton;
class QLabel;
class QPushButton;

namespace kestrelon {

namespace platform {
class Action;
class ActionList;
class FormattedLabel;
class LayoutControl;
}  // namespace platform

// Shows the action's caption, hint, enabled and visible state on the button and executes it on a click.
void BindButtonToAction(QAbstractButton& button, platform::Action& action);

class TFrameSettingsFolders : public QWidget {
    Q_OBJECT

public:
    static constexpr int HelpContext = 4040;

    explicit TFrameSettingsFolders(QWidget* owner = nullptr);
    ~TFrameSettingsFolders() override;

    std::unique_ptr<TDMFolderUtils> DMFolderUtils;
    // The page's F1 action.
    platform::ActionList* ActionList1;

    platform::LayoutControl* dxLayoutControl1;
    QLabel* LabelTitle;
    platform::FormattedLabel* dxFormattedLabelPersonalFolderName;
    platform::FormattedLabel* dxFormattedLabelAppSharedDocumentsPath;
    platform::FormattedLabel* dxFormattedLabelAppDataFolderName;
    QPushButton* cxButtonDeleteFolderLayout;

private:
    void BuildForm();
    void AfterConstruction();
};

}  // namespace kestrelon
