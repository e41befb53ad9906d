#include "ui/FvFrameSettingsScaleAPPreview.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// The field of the row by name, when the whole row changed or it is the field that changed.
const Field* Changed(const platform::DataSet& row, const Field* field, const char* name) {
    const Field* column = row.FindField(QLatin1String(name));
    return column && (!field || column == field) ? column : nullptr;
}

// Tanh, which the easing curves lack: an S-curve whose halves are the In and Out forms.
constexpr double kTanhSteepness = 3.0;
qreal TanhOut(qreal t) {
    return std::tanh(kTanhSteepness * t) / std::tanh(kTanhSteepness);
}
qreal TanhIn(qreal t) {
    return 1.0 - TanhOut(1.0 - t);
}
qreal TanhInOut(qreal t) {
    return t < 0.5 ? TanhIn(2 * t) / 2 : 0.5 + TanhOut(2 * t - 1) / 2;
}

// A quantitative preview scale whose new values are reached through the preview's animation while it is on.
class AnimatedScaleView : public GaugeQuantitativeScaleView {
public:
    AnimatedScaleView(platform::GaugeQuantitativeScale& scale, QVariantAnimation& animation, const bool& enabled)
        : GaugeQuantitativeScaleView(scale), animation_(animation), enabled_(enabled) {}
    void SetValue(float value) override {
        animation_.stop();
        if (!enabled_ || animation_.duration() <= 0 || Scale().Value() == value) {
            GaugeQuantitativeScaleView::SetValue(value);
            return;
        }
        animation_.setStartValue(Scale().Value());
        animation_.setEndValue(value);
        animation_.start();
    }

private:
    QVariantAnimation& animation_;
    const bool& enabled_;
};

}  // namespace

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
    constexpr int kEffects = static_cast<int>(std::size(kCurves));
    if (effect < 0 || effect >= kEffects || mode < 0 || mode > 2) return QEasingCurve(C::Linear);
    if (kCurves[effect][mode] != C::Custom) return QEasingCurve(kCurves[effect][mode]);
    QEasingCurve tanh;
    tanh.setCustomType(mode == schema::TransitionEffectMode::In    ? TanhIn
                       : mode == schema::TransitionEffectMode::Out ? TanhOut
                                                                   : TanhInOut);
    return tanh;
}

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
    cxMaskEditTestValue = Named(new platform::DbMaskEdit(parent), "cxMaskEditTestValue");
    cxMaskEditTestValue->SetEditMask(QStringLiteral(R"([-+]?[0-9]*\.?[0-9]+)"));
    cxMaskEditTestValue->setText(QStringLiteral("123456"));
    connect(cxMaskEditTestValue, &platform::DbMaskEdit::PropertiesChange, this,
            [this] { cxMaskEditTestValuePropertiesChange(); });
    dxToggleSwitchPortOpenClose = Named(new QCheckBox(tr("Closed"), parent), "dxToggleSwitchPortOpenClose");
    SetHelp(dxToggleSwitchPortOpenClose, help::Port);
    connect(dxToggleSwitchPortOpenClose, &QCheckBox::toggled, this, [this] { dxToggleSwitch1PropertiesChange(); });
    dxFormattedLabelPortFailure = Named(new platform::FormattedLabel(parent), "dxFormattedLabelPortFailure");
    dxFormattedLabelPortFailure->setWordWrap(true);
    dxFormattedLabelPortFailure->setFrameShape(QFrame::StyledPanel);
    dxFormattedLabelPortFailure->setMargin(4);
    dxFormattedLabelPortFailure->hide();
    dxFormattedLabel1 = Named(new platform::FormattedLabel(parent), "dxFormattedLabel1");
    // The weight page opens in the desktop's browser; only our own http link is ever offered.
    connect(dxFormattedLabel1, &platform::FormattedLabel::HyperlinkClick, this, [](const QString& url) {
        if (url.startsWith(QLatin1String("http://"))) platform::StartDetached(QStringLiteral("xdg-open"), {url});
    });
    cxButton2 = MakeMenuImageButton(parent, "cxButton2", tr("Copy IP address"), MainMenuImage::CopyToClipboard);
    connect(cxButton2, &QToolButton::clicked, this, [this] { cxButton2Click(); });

    TestScale = std::make_unique<TDMScale>(nullptr, nullptr, &log_);
    TestScale->EnableDataSources();
    TestScale->ShowControlChars = true;
    platform::CommPort& port = TestScale->ApdWinsockPort1;
    // A TCP test connection that is refused or lost closes its port after the connect: the toggle follows.
    connect(
        &port, &platform::CommPort::Closed, this,
        [this] {
            if (dxToggleSwitchPortOpenClose->isChecked() && !TestScale->IsConnected())
                dxToggleSwitchPortOpenClose->setChecked(false);
        },
        Qt::QueuedConnection);
    // A refused or lost TCP link is alerted after the error; the failure is read once the alert is shown.
    connect(
        &port, &platform::CommPort::ErrorOccurred, this, [this] { NoteTestConnectionFailures(); },
        Qt::QueuedConnection);
    connect(&port, &platform::CommPort::WsConnect, this, [this] {
        if (!attemptFailed_) ShowFailure(QString());
    });

    localAddress_ = TDMSystem().JvComputerInfoEx1.IPAddress();
    SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(localAddress_));
}

TScalePreview::~TScalePreview() {
    valueAnimation_.stop();
    disconnect(animatedScale_);
    TestScale->DisableDataSources();
    TestScale->GetScaleSettings()->PostPendingChanges();
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
    TestScale.reset();
    previewView_.reset();
}

QString TScalePreview::LinkMarkup() const {
    return dxFormattedLabel1->Caption();
}

void TScalePreview::SetLinkMarkup(const QString& markup) {
    dxFormattedLabel1->SetCaption(markup);
}

platform::GaugeCustomScale* TScalePreview::PreviewScale() const {
    return dxGaugeControl1->ScaleCount() > 0 ? dxGaugeControl1->Scale(0) : nullptr;
}

// --- The preview ---

void TScalePreview::Rebuild(int gaugeType, bool typeChanged) {
    if (typeChanged) dxGaugeControl1->BeginUpdate();
    // The test module and the animation let go of the old scale before the control deletes it.
    TestScale->SetGaugeScale(nullptr);
    valueAnimation_.stop();
    disconnect(animatedScale_);
    previewView_.reset();
    TDMScaleSettings& testSettings = *TestScale->GetScaleSettings();
    testSettings.ReReadScale(shown_.GetScaleName(), {&testSettings.QueryScaleDisplay});
    dxGaugeControl1->Clear();
    platform::GaugeCustomScale* scale =
        AddGaugeScale(static_cast<quint8>(gaugeType >= 0 && gaugeType <= 255 ? gaugeType : schema::GaugeKind::Digital),
                      *dxGaugeControl1);
    // Every rebuild of a linear scale takes the stored rotation, not only a type change: a posted edit re-reads
    // the row and rebuilds the preview as a whole.
    if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale)) {
        if (const Field* rotation = shown_.QueryScaleDisplay.FindField(schema::scale_display::rotation_angle))
            linear->SetRotation(rotation->AsInteger());
    }
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(scale)) {
        previewView_ = std::make_unique<GaugeDigitalScaleView>(*digital);
    } else if (auto* quantitative = dynamic_cast<platform::GaugeQuantitativeScale*>(scale)) {
        AddGaugeScaleCaption(*quantitative);
        previewView_ = std::make_unique<AnimatedScaleView>(*quantitative, valueAnimation_, animationEnabled_);
        animatedScale_ =
            connect(&valueAnimation_, &QVariantAnimation::valueChanged, this,
                    [quantitative](const QVariant& value) { SetScaleValue(*quantitative, value.toFloat()); });
    }
    ApplyCaptionRow(shown_.QueryScaleDisplayCaption, nullptr);
    ApplyLayoutRow(shown_.QueryScaleDisplayLayout, nullptr);
    TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = &log_;
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
    if (typeChanged) dxGaugeControl1->EndUpdate();
}

void TScalePreview::DisplayFieldChanged(const Field& field) {
    const QString name = field.FieldName();
    if (name.compare(QLatin1String(schema::scale_display::background_color), Qt::CaseInsensitive) == 0) {
        dxGaugeControl1->update();
    } else if (name.compare(QLatin1String(schema::scale_display::rotation_angle), Qt::CaseInsensitive) == 0) {
        if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(PreviewScale()))
            linear->SetRotation(field.AsInteger());
    }
}

void TScalePreview::ShowFormatDigits(int digits) {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale())) digital->SetDigitCount(digits);
}

void TScalePreview::ShowTestValueOnDigitalPreview() {
    if (auto* digital = dynamic_cast<platform::GaugeDigitalScale*>(PreviewScale()))
        digital->SetValue(cxMaskEditTestValue->text());
}

void TScalePreview::ApplyLayoutRow(const platform::DataSet& row, const Field* field) {
    if (!SettingsApply(row.State())) return;
    if (!field && row.State() == DataSetState::Edit) return;
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeRectangularLayout* layout =
        scale && scale->Kind() != platform::GaugeScaleKind::Digital ? GetRectangularLayout(*scale) : nullptr;
    if (!layout) return;
    namespace columns = schema::scale_display_scale_layout;
    if (const Field* f = Changed(row, field, columns::pos_factor_x)) layout->CenterPositionFactor.setX(f->AsFloat());
    if (const Field* f = Changed(row, field, columns::pos_factor_y)) layout->CenterPositionFactor.setY(f->AsFloat());
    if (const Field* f = Changed(row, field, columns::pos_type))
        layout->PositionType =
            f->AsInteger() == 0 ? platform::GaugeLayoutPositionType::Factor : platform::GaugeLayoutPositionType::Pixels;
    if (const Field* f = Changed(row, field, columns::pos_x)) layout->CenterPosition.setX(f->AsInteger());
    if (const Field* f = Changed(row, field, columns::pos_y)) layout->CenterPosition.setY(f->AsInteger());
    if (auto* linear = dynamic_cast<platform::GaugeLinearScale*>(scale)) linear->NotifyLayoutChanged();
}

void TScalePreview::ApplyCaptionRow(const platform::DataSet& row, const Field* field) {
    if (!SettingsApply(row.State())) return;
    if (!field && row.State() == DataSetState::Edit) return;
    platform::GaugeCustomScale* scale = PreviewScale();
    platform::GaugeCaptionCollection* captions = scale ? GetScaleCaptions(*scale) : nullptr;
    if (!captions || captions->Count() == 0) return;
    platform::GaugeCaption& caption = *captions->Item(0);
    namespace columns = schema::scale_display_scale_caption;
    if (const Field* f = Changed(row, field, columns::pos_factor_x)) caption.SetCenterPositionFactorX(f->AsFloat());
    if (const Field* f = Changed(row, field, columns::pos_factor_y)) caption.SetCenterPositionFactorY(f->AsFloat());
    if (const Field* f = Changed(row, field, columns::font_color))
        caption.SetFontColor(static_cast<platform::WindowsColor>(f->AsInteger()));
    QFont font = caption.Font();
    if (const Field* f = Changed(row, field, columns::font_name); f && !f->AsString().isEmpty())
        font.setFamily(f->AsString());
    if (const Field* f = Changed(row, field, columns::font_size); f && f->AsInteger() > 0)
        font.setPointSize(f->AsInteger());
    caption.SetFont(font);
    if (const Field* f = Changed(row, field, columns::rotation_angle)) caption.SetRotationAngle(f->AsFloat());
    if (const Field* f = Changed(row, field, columns::visible)) caption.SetVisible(f->AsInteger() != 0);
}

void TScalePreview::ApplyAnimationRow(const platform::DataSet& row, const Field* field) {
    if (!SettingsApply(row.State())) return;
    if (!field && row.State() == DataSetState::Edit) return;
    namespace columns = schema::scale_display_scale_animation;
    auto integer = [&](const char* name, int fallback) {
        const Field* column = row.FindField(QLatin1String(name));
        return column ? column->AsInteger() : fallback;
    };
    valueAnimation_.setEasingCurve(
        TransitionEasingCurve(integer(columns::transition_effect, 0), integer(columns::transition_effect_mode, 0)));
    valueAnimation_.setDuration(std::max(0, integer(columns::interval, 0)));
    animationEnabled_ = integer(columns::enabled, 0) != 0;
}

// --- The test connection ---

void TScalePreview::dxToggleSwitch1PropertiesChange() {
    const bool on = dxToggleSwitchPortOpenClose->isChecked();
    if (on)
        PortConnect->Execute();
    else
        PortDisconnect->Execute();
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
    TestScale->GetScaleSettings()->ReReadScale(shown_.GetScaleName());
    alertMark_.clear();
    const platform::AlertWindowManager& alerts = TestScale->dxAlertWindowManager1;
    for (int i = 0; i < alerts.Count(); ++i) alertMark_.emplace_back(alerts.Items(i), alerts.Items(i)->MessageCount());
    attemptFailed_ = false;
    TestScale->PortConnect->Execute();
    NoteTestConnectionFailures();
    // Posted after the alerts the module queued while connecting, so it runs once they are shown.
    QMetaObject::invokeMethod(
        this, [this] { FollowTestConnection(); }, Qt::QueuedConnection);
    const bool connected = TestScale->IsConnected();
    if (connected && TestScale->GetScaleSettings()->GetServerPort() != 0) {
        const QString address = TestScale->GetServerAddress();
        SetLinkMarkup(QStringLiteral("[URL=http://%1]%1[/URL]").arg(address));
    }
    EnableConnectionEditors(!connected);
}

bool TScalePreview::NoteTestConnectionFailures() {
    const platform::AlertWindowManager& alerts = TestScale->dxAlertWindowManager1;
    QString failure;
    for (int i = 0; i < alerts.Count(); ++i) {
        platform::AlertWindow* window = alerts.Items(i);
        auto mark =
            std::find_if(alertMark_.begin(), alertMark_.end(), [&](const auto& seen) { return seen.first == window; });
        if (mark == alertMark_.end()) mark = alertMark_.insert(alertMark_.end(), {window, 0});
        for (int m = mark->second; m < window->MessageCount(); ++m)
            if (window->Messages()[static_cast<size_t>(m)].ImageIndex == MainMenuImage::PortFailure)
                failure = window->Messages()[static_cast<size_t>(m)].Text;
        mark->second = window->MessageCount();
    }
    if (failure.isEmpty()) return false;
    attemptFailed_ = true;
    failureByLink_.insert(TestScale->ApdWinsockPort1.LinkName(), failure);
    ShowFailure(failure);
    return true;
}

void TScalePreview::ShowFailure(const QString& text) {
    dxFormattedLabelPortFailure->SetCaption(text);
    dxFormattedLabelPortFailure->setVisible(!text.isEmpty());
}

void TScalePreview::FollowTestConnection() {
    if (NoteTestConnectionFailures() || attemptFailed_) return;
    const platform::CommPort& port = TestScale->ApdWinsockPort1;
    if (!TestScale->IsConnected()) {
        const auto known = failureByLink_.constFind(port.LinkName());
        if (known != failureByLink_.constEnd()) ShowFailure(*known);
        return;
    }
    // A TCP client has succeeded only once its connection is made.
    const bool awaitsPeer = port.GetDeviceLayer() == platform::DeviceLayer::Winsock &&
                            port.GetWsMode() == platform::WsMode::Client && !port.IsConnected();
    if (!awaitsPeer) ShowFailure(QString());
}

void TScalePreview::PortDisconnectExecute() {
    TestScale->PortDisconnect->Execute();
    ShowTestValueOnDigitalPreview();
    SetLinkMarkup(TestScale->GetServerAddress());
    EnableConnectionEditors(!TestScale->IsConnected());
}

void TScalePreview::EnableConnectionEditors(bool enabled) {
    cxMaskEditTestValue->setEnabled(enabled);
    for (QWidget* editor : connectionEditors_) editor->setEnabled(enabled);
}

void TScalePreview::SwitchOff() {
    if (!dxToggleSwitchPortOpenClose->isChecked() && !TestScale->IsConnected()) return;
    {
        const QSignalBlocker blocker(dxToggleSwitchPortOpenClose);
        dxToggleSwitchPortOpenClose->setChecked(false);
    }
    PortDisconnect->Execute();
    dxToggleSwitchPortOpenClose->setText(tr("Closed"));
}

void TScalePreview::cxMaskEditTestValuePropertiesChange() {
    if (dxToggleSwitchPortOpenClose->isChecked()) return;
    ShowTestValueOnDigitalPreview();
    TestScale->SetNotConnectedText(cxMaskEditTestValue->text());
    TestScale->PortDisconnect->Execute();
}

void TScalePreview::cxButton2Click() {
    QGuiApplication::clipboard()->setText(TestScale->GetServerAddress());
}

void TScalePreview::Attach() {
    if (previewView_) TestScale->SetGaugeScale(previewView_.get());
    TestScale->LogControl = &log_;
}

void TScalePreview::Detach() {
    // Leaving the page frees the device, the UDP port and the HTTP port for the weighing screen.
    SwitchOff();
    TestScale->SetGaugeScale(nullptr);
    TestScale->LogControl = nullptr;
}

}  // namespace kestrelon
