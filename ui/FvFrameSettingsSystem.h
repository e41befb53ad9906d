// The System Information page: facts about the operating system, the hardware, the skin, the memory and the
// machine's identity, buttons that open the system's own tools, and (Ctrl+Alt+D) the main window's geometry
// with size presets and the locale's format settings.
#pragma once

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/core/Action.h"
#include "platform/core/Timer.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScreen;
class QToolButton;

namespace kestrelon {

namespace platform {
class FormattedLabel;
class LayoutControl;
class LayoutElement;
class LayoutGroup;
}  // namespace platform

class TDMSystem;

// The locale's format settings, one formatted-label entry each, then the program file and the
// command-line arguments (arguments[0] is the program file). The list is cleared first.
void ListFormatSettings(QStringList& list, const QLocale& locale, const QStringList& arguments);

// Per screen, in the platform's order and numbered from 1: "[B]Monitor n:[/B]", "DPI: d" and its bounds in
// device pixels,
// an empty line between screens.
QString MonitorResolutionText(const QList<QScreen*>& screens);

// Bytes as whole mebibytes, "#0 MB".
QString MegabytesText(std::uint64_t bytes);

class TFrameSettingsSystem : public QWidget {
    Q_OBJECT

public:
    static constexpr int HelpContext = 4040;

    // Builds and fills the page; it makes its own system services module. The system-dialog and
    // window-size buttons bind to the owner's module named "DMSystem" when the owner has one as a child.
    explicit TFrameSettingsSystem(QWidget* owner = nullptr);
    // Unregisters the skin client unless the application is terminating.
    ~TFrameSettingsSystem() override;

    void UpdateMonitorInfo();
    void FrameResize();
    void Timer1Timer();
    void Timer2Timer();
    void ActionSkinFormExecute();
    void ActionViewResolutionButtonsExecute();
    void ActionUpdateWindowPosExecute();
    void cxButtonDisplayPropertiesClick();
    void ApplicationEvents1SettingChange(int flag, const QString& section);
    void dxFormattedLabelOSVersionPropertiesHyperlinkClick(const QString& target);

    // The page's own module, and the one its buttons run.
    std::unique_ptr<TDMSystem> DMSystem;
    TDMSystem* ButtonsSystem() const { return buttonsSystem_; }

    platform::Timer Timer1;
    platform::Timer Timer2;
    platform::ActionList* ActionList1;
    platform::Action* ActionSkinForm;
    platform::Action* ActionViewResolutionButtons;
    platform::Action* ActionUpdateWindowPos;

    platform::LayoutControl* dxLayoutControl1;
    platform::FormattedLabel* dxFormattedLabelOSName;
    platform::FormattedLabel* dxFormattedLabelOSVersion;
    QLabel* LabelMeasurementSystem;
    QLabel* LabelProcessor;
    QLabel* LabelSystemType;
    QLabel* LabelPenAndTouch;
    QLabel* LabelSerialPorts;
    QLabel* LabelMonitors;
    platform::FormattedLabel* dxFormattedLabelMonitorResolution;
    QLabel* LabelSkinned;
    QLabel* LabelSkin;
    QLabel* LabelPalette;
    QLabel* LabelWorkArea;
    QLabel* LabelWindowSize;
    platform::FormattedLabel* dxFormattedLabelWindowPosition;
    QList<QPushButton*> ButtonsWindowSize;
    QLabel* LabelMemoryTotal;
    QLabel* LabelMemoryFree;
    QProgressBar* cxProgressBarMemoryLoad;
    QLabel* LabelComputerName;
    QLabel* LabelUserName;
    QLabel* LabelOwner;
    QLabel* LabelCompany;
    QLabel* LabelWorkgroup;
    QLabel* LabelDomain;
    QLabel* LabelIPAddress;
    QPlainTextEdit* cxMemoFormatSettings;
    platform::FormattedLabel* dxFormattedLabelFormatSettings;
    QPushButton* cxButtonDateTime;
    QPushButton* cxButtonDeviceManager;
    QToolButton* cxButtonDisplayProperties;
    QPushButton* cxButtonODBCAdmin;
    QPushButton* cxButtonPrinters;
    QPushButton* cxButtonRegionalSettings;

    platform::LayoutGroup* GroupHardware() const { return groupHardware_; }
    platform::LayoutGroup* GroupExtra() const { return groupExtra_; }
    platform::LayoutGroup* GroupFormatSettings() const { return groupFormatSettings_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void Fill();
    void UpdateMemory(bool withTotal);
    void BuildFormatSettings();
    void WatchScreens();
    // Shows or hides a built element: hidden ones sit in the control's hidden list.
    void SetShown(platform::LayoutElement* element, platform::LayoutGroup* group, int index, bool shown);
    // The page's size for the groups shown now.
    void FitToGroups();

    TDMSystem* buttonsSystem_ = nullptr;
    platform::LayoutGroup* groupHardware_ = nullptr;
    platform::LayoutGroup* groupAppearance_ = nullptr;
    platform::LayoutGroup* groupExtra_ = nullptr;
    platform::LayoutGroup* groupMain_ = nullptr;
    platform::LayoutGroup* groupFormatSettings_ = nullptr;
    platform::LayoutElement* itemSkin_ = nullptr;
    platform::LayoutElement* itemPalette_ = nullptr;
    bool skinClientRegistered_ = false;
};

}  // namespace kestrelon
