// The test connection and the gauge preview of the scale settings page: the page's own scale module, the
// toggle that opens and closes its connection, why a connection failed, the "Link:" of its weight page, the
// preview gauge and the test value it shows while no connection is open.
#pragma once

#include <QEasingCurve>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Action.h"
#include "scale/device/DMScaleAP.h"

class QCheckBox;
class QToolButton;

namespace kestrelon {

namespace platform {
class DataSet;
class DbMaskEdit;
class Field;
class FormattedLabel;
class GaugeControl;
class GaugeCustomScale;
}  // namespace platform

class TDMScaleSettings;

// The easing of a stored transition effect (0 Linear to 11 Quartic) in a transition mode (0 In, 1 Out,
// 2 In/Out); an unknown one is linear.
QEasingCurve TransitionEasingCurve(int effect, int mode);

class TScalePreview : public QObject {
    Q_OBJECT
public:
    // shown is the settings module of the scale the page shows; the widgets are made on parent, and the
    // connect and disconnect actions are added to actions.
    TScalePreview(TDMScaleSettings& shown, RawDataLogControl& log, platform::ActionList& actions, QWidget* parent);
    // Detaches the preview and the log from the test module and deletes it, which closes its connection.
    ~TScalePreview() override;

    // The page's own scale module: test connection, raw-data log and preview.
    std::unique_ptr<TDMScale> TestScale;

    platform::GaugeControl* dxGaugeControl1;
    platform::DbMaskEdit* cxMaskEditTestValue;
    QCheckBox* dxToggleSwitchPortOpenClose;
    // Why the shown scale's last test connection failed to open, listen or connect, or ended by itself; empty
    // once one succeeds, and for a scale that has not been tested.
    platform::FormattedLabel* dxFormattedLabelPortFailure;
    // "Link:" of the weight page, and its copy button.
    platform::FormattedLabel* dxFormattedLabel1;
    QToolButton* cxButton2;
    platform::Action* PortConnect;
    platform::Action* PortDisconnect;

    QString LocalAddress() const { return localAddress_; }
    // The "Link:" text in its bracket markup.
    QString LinkMarkup() const;
    // The scale of the preview gauge; null before the first rebuild.
    platform::GaugeCustomScale* PreviewScale() const;
    // The editors that stay disabled while the test connection is open.
    void SetConnectionEditors(std::vector<QWidget*> editors) { connectionEditors_ = std::move(editors); }

    // One new scale of the type on the preview, given the caption and layout rows and attached to the test
    // module, which shows the test value on it. A type change holds the control's painting until it is done.
    void Rebuild(int gaugeType, bool typeChanged);
    // A field of the display row changed: the preview takes what the test module's own display handling leaves
    // to the page, the rotation of a linear scale and the background colour it is painted on.
    void DisplayFieldChanged();
    // The digital preview's digit count, from the "Format:" text.
    void ShowFormatDigits(int digits);
    // Switches the toggle off and closes the test connection, as leaving the scale or the page does.
    void SwitchOff();
    // Another scale is shown: the test connection of the previous one closes, and the failure beside the
    // toggle is the shown scale's own.
    void ScaleShown();
    // The scale is gone: a later scale of that name starts without its failure.
    void ForgetScale(const QString& scaleName);
    // The page's window is shown or hidden: the preview and the log attach to the test module or let go.
    void Attach();
    void Detach();

    // --- Handlers ---
    void dxToggleSwitch1PropertiesChange();
    void PortConnectExecute();
    void PortDisconnectExecute();
    void cxMaskEditTestValuePropertiesChange();
    void cxButton2Click();
    // The caption row changed, as a whole (no field) or in one field: what differs from the row that a
    // quantitative preview's caption has goes to it.
    void CaptionRowChanged(platform::DataSetState state, const platform::Field* field);
    // The layout row changed: likewise onto a quantitative preview's rectangular layout.
    void LayoutRowChanged(platform::DataSetState state, const platform::Field* field);
    // The Animation tab's row changed: how a quantitative preview moves to each new value.
    void AnimationRowChanged(platform::DataSetState state, const platform::Field* field);
    // While enabled, a new value of a quantitative preview is reached over the duration along the easing
    // curve; otherwise at once.
    bool AnimationEnabled() const { return animationEnabled_; }
    const QVariantAnimation& ValueAnimation() const { return valueAnimation_; }

private:
    void ShowTestValueOnDigitalPreview();
    void EnableConnectionEditors(bool enabled);
    void SetLinkMarkup(const QString& markup);
    // A failure the test module reports while its connection is being opened or is open.
    void LinkFailed(const QString& message);
    // An open test connection that closed without being asked to: why, as the failure.
    void LinkEnded();
    // The failure of the tested scale (none: empty), shown while that scale is.
    void ShowFailure(const QString& text);
    // The shown scale's failure beside the toggle; hidden while there is none.
    void ShowScaleFailure();

    TDMScaleSettings& shown_;
    RawDataLogControl& log_;
    QString localAddress_;
    std::vector<QWidget*> connectionEditors_;
    // The test module's view of the preview scale; it goes before the control's scales do.
    std::unique_ptr<WeightGaugeScale> previewView_;
    // The rows last applied: the display's rotation and colour, the caption and the layout to the preview scale
    // (none while the scale has not had them), the animation to its moves.
    std::optional<TDisplayRow> displayRow_;
    std::optional<TDisplayCaptionRow> captionRow_;
    std::optional<TDisplayLayoutRow> layoutRow_;
    std::optional<TDisplayAnimationRow> animationRow_;
    QVariantAnimation valueAnimation_;
    QMetaObject::Connection animatedScale_;
    bool animationEnabled_ = false;
    // From the connect of the test connection to its disconnect.
    bool testing_ = false;
    // A failure was reported since that connect; a success does not clear it then.
    bool attemptFailed_ = false;
    // The test connection was made (a TCP client's connect included) and has not been closed since.
    bool linkMade_ = false;
    // The port's last error while the connection was made: why it ended, when it ends.
    QString lostReason_;
    // The scale of the last test connection, and each scale's last failure by name.
    QString testedScale_;
    QHash<QString, QString> failures_;
};

}  // namespace kestrelon
