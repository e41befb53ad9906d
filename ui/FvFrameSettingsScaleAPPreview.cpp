/*
 * Drives the settings page's preview gauge and its test connection through a private scale module,
 * TestScale, which receives the preview's scale view, the raw-data log and the text it shows while
 * not connected. Rebuild replaces the gauge's single scale and wraps it in a view. The row
 * handlers compare each freshly read row with the row last applied, kept in optional members, and
 * pass on only the fields that differ. The toggle runs the page's PortConnect and PortDisconnect
 * actions, which set testing_, attemptFailed_ and linkMade_. Port signals and LinkFailed then feed
 * ShowFailure, which files each failure under the name of the scale that was tested. Before the
 * gauge control deletes its scale, the view must be detached from TestScale and the animation
 * disconnected.
 */
#include "ui/FvFrameSettingsScaleAPPreview.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QToolButton>

#include "platform/core/Exception.h"
#include "platform/core/Launcher.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbEditors.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/GaugeControl.h"
#include "scale/device/GaugeControlHelpers.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/SettingsApply.h"
#include "services/DMSystem.h"
#include "services/MenuImageIndex.h"
#include "ui/FvFrameSettingsScaleAPEditors.h"
#include "ui/FvFrameSettingsScaleAPHelp.h"
#include "ui/FvFrameSettingsScaleAPLog.h"

namespace kestrelon {

using platform::DataSetState;
using platform::Field;
using namespace scale_page;

namespace {

// Whether a change that a data source reports is applied: a whole row only while it is not being edited.
bool Applies(DataSetState state, const Field* field) {
    // A field-level change passes whenever SettingsApply holds. A whole-row notification, which
    // has a null field, is dropped while the state is Edit, so an open edit is not overwritten.
    return SettingsApply(state) && (field != nullptr || state != DataSetState::Edit);
}

// Tanh, which the easing curves lack: an S-curve whose halves are the In and Out forms.
constexpr double kTanhSteepness = 3.0;
// Dividing by tanh(3) makes the curve run from 0 to 1 exactly. At t = 0.5 it gives
// tanh(1.5)/tanh(3), about 0.905/0.995 ≈ 0.91: a fast start with a flat end.
qreal TanhOut(qreal t) {
    return std::tanh(kTanhSteepness * t) / std::tanh(kTanhSteepness);
}
// Mirrors the Out form through the point (0.5, 0.5), so at t = 0.5 it gives about 1 − 0.91 = 0.09:
// a slow start with a steep end.
qreal TanhIn(qreal t) {
    return 1.0 - TanhOut(1.0 - t);
}
// Both halves meet at t = 0.5: TanhIn(1)/2 and 0.5 + TanhOut(0)/2 are both 0.5, so the curve has
// no jump there.
qreal TanhInOut(qreal t) {
    return t < 0.5 ? TanhIn(2 * t) / 2 : 0.5 + TanhOut(2 * t - 1) / 2;
}

// A quantitative preview scale whose new values are reached through the preview's animation while it is on.
class AnimatedScaleView : public GaugeQuantitativeScaleView {
public:
    // The view holds references to the animation and to the flag, both owned by TScalePreview, and
    // reads the flag on each SetValue. A change from AnimationRowChanged therefore takes effect
    // without a rebuild.
    AnimatedScaleView(platform::GaugeQuantitativeScale& scale, QVariantAnimation& animation, const bool& enabled)
        : GaugeQuantitativeScaleView(scale), animation_(animation), enabled_(enabled) {}
    // Stopping first leaves the scale where the previous move had got to. The start value read
    // just below is that point, not the old target.
    void SetValue(float value) override {
        animation_.stop();
        // When animation is off, the duration is 0, or the value is already shown, the value is
        // set at once; no animation is started for a move of zero length.
        if (!enabled_ || animation_.duration() <= 0 || Scale().Value() == value) {
            GaugeQuantitativeScaleView::SetValue(value);
            return;
        }
        // The steps reach the scale through the valueChanged connection that Rebuild makes to this
        // scale.
        animation_.setStartValue(Scale().Value());
        animation_.setEndValue(value);
        animation_.start();
    }

private:
    QVariantAnimation& animation_;
    const bool& enabled_;
};

}  // namespace

// The table's row is the effect and its column the mode. For example, effect 2 in mode 1 gives
// OutCubic. Effect 3 holds Custom in every column and is built from the tanh functions below. An
// effect outside 0–11 or a mode outside 0–2 gives Linear.
QEasingCurve TransitionEasingCurve(int effect, int mode) {
    using C = QEasingCurve;
    // By effect, the In, Out and In/Out forms; Accelerate/Decelerate names both halves itself.
    static constexpr C::Type kCurves[][3] = {
        {C::Linear, C::Linear, C::Linear},        {C::InOutSine, C::InOutSine, C::InOutSine},
        {C::InCubic, C::OutCubic, C::InOutCubic}, {C::Custom, C::Custom, C::Custom},
        {C::InBack, C::OutBack, C::InOutBack},    {C::InBounce, C::OutBounce, C::InOutBounce},
        {C::InCirc, C::OutCirc, C::InOutCirc},    {C::InElastic, C::OutElastic, C::InOutElastic},
        {C::InExpo, C::OutExpo, C::InOutExpo},    {C::InSine, C::OutSine, C::InOutSine},
        {C::InQuad, C::OutQuad, C::InOutQuad},    {C::InQuart, C::OutQuart, C::InOutQuart},
    };
    // The count comes from the table itself, so adding a row widens the accepted range without
    // changing the check below.
    constexpr int kEffects = static_cast<int>(std::size(kCurves));
    if (effect < 0 || effect >= kEffects || mode < 0 || mode > 2) return QEasingCurve(C::Linear);
    if (kCurves[effect][mode] != C::Custom) return QEasingCurve(kCurves[effect][mode]);
    // A mode equal to neither In nor Out gets the In/Out form.
    QEasingCurve tanh;
    tanh.setCustomType(mode == schema::TransitionEffectMode::In    ? TanhIn
                       : mode == schema::TransitionEffectMode::Out ? TanhOut
                                                                   : TanhInOut);
    return tanh;
}

// The two actions go into the caller's list, and their handlers wrap the test module's own actions
// of the same names. Every widget except the device tab's two is made on parent.
TScalePreview::TScalePreview(TDMScaleSettings& shown, RawDataLogControl& log, platform::ActionList& actions,
                             QWidget* parent)
    : shown_(shown), log_(log) {
    PortConnect = &actions.Add(QStringLiteral("PortConnect"));
    PortConnect->SetCaption(tr("Connect"));
    PortConnect->SetOnExecute([this] { PortConnectExecute(); });
    PortDisconnect = &actions.Add(QStringLiteral("PortDisconnect"));
    PortDisconnect->SetCaption(tr("Disconnect"));
    PortDisconnect->SetOnExecute([this] { PortDisconnectExecute(); });

    dxGaugeControl1 = Named(new platform::GaugeControl(parent), "dxGaugeControl1");
    dxGaugeControl1->SetTransparent(true);
    dxGaugeControl1->setMinimumHeight(120);
    // The mask accepts an optional sign, then digits with at most one decimal point, such as
    // "-12.5". The initial "123456" is the test value that the preview shows while no connection
    // is open.
    cxMaskEditTestValue = Named(new platform::DbMaskEdit(parent), "cxMaskEditTestValue");
    cxMaskEditTestValue->SetEditMask(QStringLiteral(R"([-+]?[0-9]*\.?[0-9]+)"));
    cxMaskEditTestValue->setText(QStringLiteral("123456"));
    // Each edit of the test value goes to the preview and to the test module, but only while the
    // toggle is off.
    connect(cxMaskEditTestValue, &platform::DbMaskEdit::PropertiesChange, this,
            [this] { cxMaskEditTestValuePropertiesChange(); });
    // The device tab's two are made without a parent: the tab takes them in among its own editors, which keeps
    // them there in the tab order.
    dxToggleSwitchPortOpenClose = Named(new QCheckBox(tr("Closed")), "dxToggleSwitchPortOpenClose");
    SetHelp(dxToggleSwitchPortOpenClose, help::Port);
    // setChecked also emits toggled. The code that sets the switch from the connection state
    // blocks its signals so that this handler is not re-entered.
    connect(dxToggleSwitchPortOpenClose, &QCheckBox::toggled, this, [this] { dxToggleSwitch1PropertiesChange(); });
    dxFormattedLabelPortFailure = Named(new platform::FormattedLabel, "dxFormattedLabelPortFailure");
    dxFormattedLabelPortFailure->setWordWrap(true);
    dxFormattedLabelPortFailure->setFrameShape(QFrame::StyledPanel);
    dxFormattedLabelPortFailure->setMargin(4);
    dxFormattedLabelPortFailure->hide();
    dxFormattedLabel1 = Named(new platform::FormattedLabel(parent), "dxFormattedLabel1");
    // The weight page opens in the desktop's browser; only our own http link is ever offered.
    connect(dxFormattedLabel1, &platform::FormattedLabel::HyperlinkClick, this, [](const QString& url) {
        if (url.startsWith(QLatin1String("http://"))) platform::StartDetached(QStringLiteral("xdg-open"), {url});
    });
    // The button copies the test module's server address, which is not necessarily localAddress_.
    cxButton2 = MakeMenuImageButton(parent, "cxButton2", tr("Copy IP address"), MainMenuImage::CopyToClipboard);
    connect(cxButton2, &QToolButton::clicked, this, [this] { cxButton2Click(); });

    // TestScale has no owners and writes to the page's log. Its data sources stay enabled until
    // the destructor.
    TestScale = std::make_unique<TDMScale>(nullptr, nullptr, &log_);
    TestScale->EnableDataSources();
    TestScale->ShowControlChars = true;
    platform::CommPort& port = TestScale->ApdWinsockPort1;
    // A TCP test connection that is refused or lost closes its port after the connect: the toggle follows.
    connect(
        &port, &platform::CommPort::Closed, this,
        [this] {
            // Because the connection is queued, this runs after the port has finished closing. It
            // acts only when the toggle still shows open while the module no longer counts itself
            // connected.
            if (!dxToggleSwitchPortOpenClose->isChecked() || TestScale->IsConnected()) return;
            // LinkEnded must run before the toggle is unchecked: unchecking takes the disconnect
            // path, which clears linkMade_.
            if (linkMade_) LinkEnded();
            dxToggleSwitchPortOpenClose->setChecked(false);
        },
        Qt::QueuedConnection);
    connect(TestScale.get(), &TDMScale::LinkFailed, this, [this](const QString& message) { LinkFailed(message); });
    connect(&port, &platform::CommPort::WsConnect, this, [this] {
        // A peer that connects after a disconnect finds testing_ false and does not count as a
        // made link. Clearing lostReason_ keeps an earlier error from explaining a later loss.
        linkMade_ = testing_;
        lostReason_.clear();
        if (!attemptFailed_) ShowFailure(QString());
    });
    connect(&port, &platform::CommPort::ErrorOccurred, this, [this](const QString& reason) {
        // Errors count only while a link is made; LinkEnded then quotes the last one as the
        // reason.
        if (linkMade_) lostReason_ = reason;
    });

    // The link first shows this machine's address. PortConnectExecute replaces it with the server
    // address once a server port is set and the connection is open.
    localAddress_ = TDMSystem().JvComputerInfoEx1.IPAddress();
    SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(localAddress_));
}

TScalePreview::~TScalePreview() {
    // Stopping and disconnecting the animation keeps it from writing to a scale that the control
    // is about to delete.
    valueAnimation_.stop();
    disconnect(animatedScale_);
    // Pending changes in the test module's settings are posted before the module is destroyed.
    TestScale->DisableDataSources();
    TestScale->GetScaleSettings()->PostPendingChanges();
    // The view and the log are detached before TestScale is reset, so the closing connection
    // writes to neither.
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
    TestScale.reset();
    // The view goes last, after the module that used it.
    previewView_.reset();
}

QString TScalePreview::LinkMarkup() const {
    return dxFormattedLabel1->Caption();
}

void TScalePreview::SetLinkMarkup(const QString& markup) {
    dxFormattedLabel1->SetCaption(markup);
}

// Rebuild clears the control and adds exactly one scale, so index 0 is the preview scale.
platform::GaugeCustomScale* TScalePreview::PreviewScale() const {
    return dxGaugeControl1->ScaleCount() > 0 ? dxGaugeControl1->Scale(0) : nullptr;
}

// --- The preview ---

void TScalePreview::Rebuild(int gaugeType, bool typeChanged) {
    // The control's painting is held only when the type changes; the EndUpdate at the end of the
    // method matches this call.
    if (typeChanged) dxGaugeControl1->BeginUpdate();
    // The test module and the animation let go of the old scale before the control deletes it.
    TestScale->SetGaugeScale(nullptr);
    valueAnimation_.stop();
    disconnect(animatedScale_);
    previewView_.reset();
    // The test module's own settings re-read the shown scale by name, with its display query
    // passed in the list, before the new scale is built.
    TDMScaleSettings& testSettings = *TestScale->GetScaleSettings();
    testSettings.ReReadScale(shown_.GetScaleName(), {&testSettings.QueryScaleDisplay});
    dxGaugeControl1->Clear();
    platform::GaugeCustomScale* scale =
        AddGaugeScale(static_cast<quint8>(gaugeType >= 0 && gaugeType <= 255 ? gaugeType : schema::GaugeKind::Digital),
                      *dxGaugeControl1);
    displayRow_.reset();
    // While the display query's state does not allow applying, displayRow_ stays empty and a
    // linear scale keeps its default rotation.
    if (SettingsApply(shown_.QueryScaleDisplay.State())) displayRow_ = ReadDisplayRow(shown_);
    // Every rebuild of a linear scale takes the stored rotation, not only a type change: a posted edit re-reads
    // the row and rebuilds the preview as a whole.
    if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale); linear && displayRow_)
        linear->SetRotation(displayRow_->RotationAngle);
    // A digital scale gets a plain view and a quantitative one gets an animated view with a
    // caption. Any other scale leaves previewView_ null, and TestScale is then given no scale.
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(scale)) {
        previewView_ = std::make_unique<GaugeDigitalScaleView>(*digital);
    } else if (auto* quantitative = dynamic_cast<platform::GaugeQuantitativeScale*>(scale)) {
        AddGaugeScaleCaption(*quantitative);
        previewView_ = std::make_unique<AnimatedScaleView>(*quantitative, valueAnimation_, animationEnabled_);
        // The lambda keeps a raw pointer to the scale. It stays valid because every path that
        // deletes the scale first disconnects animatedScale_.
        animatedScale_ =
            connect(&valueAnimation_, &QVariantAnimation::valueChanged, this,
                    [quantitative](const QVariant& value) { SetScaleValue(*quantitative, value.toFloat()); });
    }
    // With no previous row recorded, the new scale receives the whole caption and layout rows, not
    // just the changed fields.
    captionRow_.reset();
    layoutRow_.reset();
    // A null field makes these whole-row applies, which Applies skips while the row is being
    // edited.
    CaptionRowChanged(shown_.QueryScaleDisplayCaption.State(), nullptr);
    LayoutRowChanged(shown_.QueryScaleDisplayLayout.State(), nullptr);
    TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = &log_;
    // This is the same pair of calls that the test-value editor's handler makes, so the new scale
    // starts by showing the test value.
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
    if (typeChanged) dxGaugeControl1->EndUpdate();
}

// DisplayFieldChanged runs only while SettingsApply holds for the display query's state.
void TScalePreview::DisplayFieldChanged() {
    if (!SettingsApply(shown_.QueryScaleDisplay.State())) return;
    // std::exchange stores the new row and keeps the old one for comparison. The old row is empty
    // on the first call after a rebuild that read none.
    const std::optional<TDisplayRow> previous = std::exchange(displayRow_, ReadDisplayRow(shown_));
    const RowChanges changed(*displayRow_, previous);
    // Only a repaint is needed here; the colour itself is read while the control paints.
    if (changed(&TDisplayRow::BackgroundColor)) dxGaugeControl1->update();
    if (changed(&TDisplayRow::RotationAngle)) {
        if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(PreviewScale()))
            linear->SetRotation(displayRow_->RotationAngle);
    }
}

// For a non-digital preview this call does nothing.
void TScalePreview::ShowFormatDigits(int digits) {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale())) digital->SetDigitCount(digits);
}

// The digital scale takes the editor's text as it stands, not as a parsed number.
void TScalePreview::ShowTestValueOnDigitalPreview() {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale()))
        digital->SetValue(cxMaskEditTestValue->text());
}

void TScalePreview::LayoutRowChanged(DataSetState state, const Field* field) {
    if (!Applies(state, field)) return;
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeRectangularLayout* layout = scale ? GetRectangularLayout(*scale) : nullptr;
    // Returning before the row is read leaves layoutRow_ as it was, for example while the preview
    // is digital. The next rebuild resets it anyway.
    if (!layout) return;
    const std::optional<TDisplayLayoutRow> previous = std::exchange(layoutRow_, ReadDisplayLayoutRow(shown_));
    const TDisplayLayoutRow& row = *layoutRow_;
    const RowChanges changed(row, previous);
    if (changed(&TDisplayLayoutRow::PosFactorX)) layout->CenterPositionFactor.setX(row.PosFactorX);
    if (changed(&TDisplayLayoutRow::PosFactorY)) layout->CenterPositionFactor.setY(row.PosFactorY);
    // Every PosType other than Factor maps to Pixels.
    if (changed(&TDisplayLayoutRow::PosType))
        layout->PositionType = row.PosType == schema::PositionType::Factor ? platform::GaugeLayoutPositionType::Factor
                                                                           : platform::GaugeLayoutPositionType::Pixels;
    if (changed(&TDisplayLayoutRow::PosX)) layout->CenterPosition.setX(row.PosX);
    if (changed(&TDisplayLayoutRow::PosY)) layout->CenterPosition.setY(row.PosY);
    // A linear scale is told once, after all fields are set.
    if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale)) linear->NotifyLayoutChanged();
}

void TScalePreview::CaptionRowChanged(DataSetState state, const Field* field) {
    if (!Applies(state, field)) return;
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeCaptionCollection* captions = scale ? GetScaleCaptions(*scale) : nullptr;
    // Only the first caption is driven. A scale with no caption returns before captionRow_ is
    // replaced.
    if (!captions || captions->Count() == 0) return;
    platform::GaugeCaption& caption = *captions->Item(0);
    const std::optional<TDisplayCaptionRow> previous = std::exchange(captionRow_, ReadDisplayCaptionRow(shown_));
    const TDisplayCaptionRow& row = *captionRow_;
    const RowChanges changed(row, previous);
    if (changed(&TDisplayCaptionRow::PosFactorX)) caption.SetCenterPositionFactorX(row.PosFactorX);
    if (changed(&TDisplayCaptionRow::PosFactorY)) caption.SetCenterPositionFactorY(row.PosFactorY);
    if (changed(&TDisplayCaptionRow::FontColor))
        caption.SetFontColor(static_cast<platform::WindowsColor>(row.FontColor));
    // An empty name or a size of 0 keeps the caption's own.
    const bool name = changed(&TDisplayCaptionRow::FontName) && !row.FontName.isEmpty();
    // When one of the two fields changes to an empty or zero value, the font is left alone, but
    // the row still records that value. A later change back then counts as a change and is
    // applied.
    const bool size = changed(&TDisplayCaptionRow::FontSize) && row.FontSize > 0;
    if (name || size) {
        // The caption's current font is the base, so changing only the size, for example to 14,
        // keeps its family.
        QFont font = caption.Font();
        if (name) font.setFamily(row.FontName);
        if (size) font.setPointSize(row.FontSize);
        caption.SetFont(font);
    }
    if (changed(&TDisplayCaptionRow::RotationAngle)) caption.SetRotationAngle(row.RotationAngle);
    if (changed(&TDisplayCaptionRow::Visible)) caption.SetVisible(row.Visible);
}

void TScalePreview::AnimationRowChanged(DataSetState state, const Field* field) {
    if (!Applies(state, field)) return;
    // The animation row belongs to valueAnimation_, not to the scale. Rebuild does not reset it,
    // so it carries over to each new scale.
    const std::optional<TDisplayAnimationRow> previous = std::exchange(animationRow_, ReadDisplayAnimationRow(shown_));
    const TDisplayAnimationRow& row = *animationRow_;
    const RowChanges changed(row, previous);
    if (changed(&TDisplayAnimationRow::TransitionEffect) || changed(&TDisplayAnimationRow::TransitionEffectMode))
        valueAnimation_.setEasingCurve(TransitionEasingCurve(row.TransitionEffect, row.TransitionEffectMode));
    // A negative interval becomes 0, which makes AnimatedScaleView set values at once.
    if (changed(&TDisplayAnimationRow::Interval)) valueAnimation_.setDuration(std::max(0, row.Interval));
    if (changed(&TDisplayAnimationRow::Enabled)) animationEnabled_ = row.Enabled;
}

// --- The test connection ---

void TScalePreview::dxToggleSwitch1PropertiesChange() {
    // Runs when the toggle is switched by the user, and also when an unblocked setChecked is
    // called.
    const bool on = dxToggleSwitchPortOpenClose->isChecked();
    if (on)
        PortConnect->Execute();
    else
        PortDisconnect->Execute();
    // The switch is then set to the module's actual state, with its signals blocked so that this
    // handler does not run again.
    const bool connected = TestScale->IsConnected();
    {
        const QSignalBlocker blocker(dxToggleSwitchPortOpenClose);
        dxToggleSwitchPortOpenClose->setChecked(connected);
    }
    dxToggleSwitchPortOpenClose->setText(connected ? tr("Opened") : tr("Closed"));
    // A failed connect turns the switch back off, which takes the disconnect path.
    if (on && !connected) PortDisconnect->Execute();
}

void TScalePreview::PortConnectExecute() {
    // The flags are reset before the module connects, so a LinkFailed reported during the connect
    // call itself is kept in attemptFailed_.
    testing_ = true;
    attemptFailed_ = false;
    linkMade_ = false;
    // testedScale_ pins later failures to this scale, even if another scale is shown before they
    // arrive.
    testedScale_ = shown_.GetScaleName();
    TestScale->GetScaleSettings()->ReReadScale(testedScale_);
    TestScale->PortConnect->Execute();
    const bool connected = TestScale->IsConnected();
    // A TCP client has succeeded only once its connection is made.
    const platform::CommPort& port = TestScale->ApdWinsockPort1;
    // For example, a Winsock client that has not yet reached its peer counts as connected but not
    // as a made link. WsConnect sets linkMade_ when the peer answers.
    const bool awaitsPeer = port.GetDeviceLayer() == platform::DeviceLayer::Winsock &&
                            port.GetWsMode() == platform::WsMode::Client && !port.IsConnected();
    if (connected && !awaitsPeer) {
        linkMade_ = true;
        if (!attemptFailed_) ShowFailure(QString());
    }
    // With no server port set, the link keeps the markup it already had.
    if (connected && TestScale->GetScaleSettings()->GetServerPort() != 0) {
        const QString address = TestScale->GetServerAddress();
        SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(address));
    }
    // The connection editors can change only while the connection is closed.
    EnableConnectionEditors(!connected);
}

void TScalePreview::LinkFailed(const QString& message) {
    // Failures reported outside a test connection are ignored.
    if (!testing_) return;
    attemptFailed_ = true;
    ShowFailure(message);
}

void TScalePreview::LinkEnded() {
    const QString link = TestScale->ApdWinsockPort1.LinkName();
    // With no recorded error, the text says the peer closed the connection. Otherwise the port's
    // last error is given as the reason.
    ShowFailure(lostReason_.isEmpty() ? tr("%1 closed the connection.").arg(link)
                                      : tr("The connection to %1 was lost: %2").arg(link, lostReason_));
}

// An empty text removes the tested scale's entry from the map. The label is updated only while
// that scale is still the one shown.
void TScalePreview::ShowFailure(const QString& text) {
    if (text.isEmpty())
        failures_.remove(testedScale_);
    else
        failures_.insert(testedScale_, text);
    if (testedScale_ == shown_.GetScaleName()) ShowScaleFailure();
}

void TScalePreview::ShowScaleFailure() {
    // A scale with no entry yields an empty string, which hides the label.
    const QString text = failures_.value(shown_.GetScaleName());
    dxFormattedLabelPortFailure->SetCaption(text);
    dxFormattedLabelPortFailure->setVisible(!text.isEmpty());
}

void TScalePreview::ScaleShown() {
    // The previous scale's connection is closed before the shown scale's failure is displayed.
    SwitchOff();
    ShowScaleFailure();
}

void TScalePreview::ForgetScale(const QString& scaleName) {
    // Only the entry is removed; testedScale_ may still name the forgotten scale.
    failures_.remove(scaleName);
    ShowScaleFailure();
}

void TScalePreview::PortDisconnectExecute() {
    // The module is closed first, then the flags are cleared, so that events from the closing port
    // no longer count as a made link.
    TestScale->PortDisconnect->Execute();
    testing_ = false;
    linkMade_ = false;
    // With no live data, a digital preview falls back to the test value.
    ShowTestValueOnDigitalPreview();
    // The address is given without URL markup here, so the link is not clickable while the
    // connection is closed.
    SetLinkMarkup(TestScale->GetServerAddress());
    EnableConnectionEditors(!TestScale->IsConnected());
}

void TScalePreview::EnableConnectionEditors(bool enabled) {
    cxMaskEditTestValue->setEnabled(enabled);
    for (QWidget* editor : connectionEditors_) editor->setEnabled(enabled);
}

void TScalePreview::SwitchOff() {
    // Does nothing when the switch is already off and the module is not connected.
    if (!dxToggleSwitchPortOpenClose->isChecked() && !TestScale->IsConnected()) return;
    {
        // The switch is unchecked without signals, and the disconnect below runs directly instead
        // of through the toggle handler.
        const QSignalBlocker blocker(dxToggleSwitchPortOpenClose);
        dxToggleSwitchPortOpenClose->setChecked(false);
    }
    PortDisconnect->Execute();
    dxToggleSwitchPortOpenClose->setText(tr("Closed"));
}

void TScalePreview::cxMaskEditTestValuePropertiesChange() {
    // While the toggle is on, the live connection drives the preview and the test value is only
    // stored in the editor.
    if (dxToggleSwitchPortOpenClose->isChecked()) return;
    ShowTestValueOnDigitalPreview();
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
}

void TScalePreview::cxButton2Click() {
    // The server address of the test module is copied, not the text of the link label.
    QGuiApplication::clipboard()->setText(TestScale->GetServerAddress());
}

void TScalePreview::Attach() {
    // Without a view there is nothing to attach, and the test module keeps no scale.
    if (previewView_) TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = &log_;
}

void TScalePreview::Detach() {
    // Leaving the page frees the device, the UDP port and the HTTP port for the weighing screen.
    SwitchOff();
    // The view and the log are detached after the connection closes.
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
}

}  // namespace kestrelon
