#include "platform/widgets/SkinController.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QWidget>

#include "platform/widgets/SkinElements.h"
#include "platform/widgets/SkinRegistry.h"

namespace kestrelon::platform {
namespace {

const char* const kGenerationProperty = "kestrelonSkinGeneration";

QColor Mix(const QColor& a, const QColor& b, double weightOfB) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * weightOfB,
                            a.greenF() + (b.greenF() - a.greenF()) * weightOfB,
                            a.blueF() + (b.blueF() - a.blueF()) * weightOfB);
}

// Top-level windows and dialogs; pop-ups, tool tips and alert windows follow the application palette alone.
bool IsForm(const QWidget* widget) {
    if (widget == nullptr || !widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

QString ScrollbarModeText(ScrollbarMode mode) {
    switch (mode) {
        case ScrollbarMode::Touch:
            return QStringLiteral("sbmTouch");
        case ScrollbarMode::Hybrid:
            return QStringLiteral("sbmHybrid");
        case ScrollbarMode::Default:
            break;
    }
    return QStringLiteral("sbmDefault");
}

std::optional<ScrollbarMode> ParseScrollbarMode(const QString& text) {
    for (ScrollbarMode mode : {ScrollbarMode::Default, ScrollbarMode::Touch, ScrollbarMode::Hybrid})
        if (text.trimmed().compare(ScrollbarModeText(mode), Qt::CaseInsensitive) == 0) return mode;
    return std::nullopt;
}

QString FormCornersText(FormCorners corners) {
    switch (corners) {
        case FormCorners::Rounded:
            return QStringLiteral("fcRounded");
        case FormCorners::Square:
            return QStringLiteral("fcSquare");
        case FormCorners::SmallRounded:
            return QStringLiteral("fcSmallRounded");
        case FormCorners::Default:
            break;
    }
    return QStringLiteral("fcDefault");
}

std::optional<FormCorners> ParseFormCorners(const QString& text) {
    for (FormCorners corners :
         {FormCorners::Default, FormCorners::Rounded, FormCorners::Square, FormCorners::SmallRounded})
        if (text.trimmed().compare(FormCornersText(corners), Qt::CaseInsensitive) == 0) return corners;
    return std::nullopt;
}

QPalette MakeApplicationPalette(const SkinPalette& p) {
    QPalette palette;
    const QColor light = Mix(p.Button, QColor(Qt::white), 0.5);
    const QColor mid = Mix(p.Window, p.Text, 0.3);
    const QColor dark = Mix(p.Window, p.Text, 0.55);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, p.Window);
        palette.setColor(group, QPalette::WindowText, p.Text);
        palette.setColor(group, QPalette::Base, p.Base);
        palette.setColor(group, QPalette::AlternateBase, Mix(p.Base, p.Window, 0.5));
        palette.setColor(group, QPalette::Text, p.Text);
        palette.setColor(group, QPalette::Button, p.Button);
        palette.setColor(group, QPalette::ButtonText, p.Text);
        palette.setColor(group, QPalette::BrightText, p.AccentText);
        palette.setColor(group, QPalette::Highlight, p.Accent);
        palette.setColor(group, QPalette::HighlightedText, p.AccentText);
        palette.setColor(group, QPalette::Link, p.Accent);
        palette.setColor(group, QPalette::LinkVisited, Mix(p.Accent, p.Text, 0.3));
        palette.setColor(group, QPalette::Light, light);
        palette.setColor(group, QPalette::Midlight, Mix(p.Button, light, 0.5));
        palette.setColor(group, QPalette::Mid, mid);
        palette.setColor(group, QPalette::Dark, dark);
        palette.setColor(group, QPalette::Shadow, Mix(dark, QColor(Qt::black), 0.5));
        palette.setColor(group, QPalette::ToolTipBase, p.Base);
        palette.setColor(group, QPalette::ToolTipText, p.Text);
        palette.setColor(group, QPalette::PlaceholderText, Mix(p.Base, p.Text, 0.5));
    }
    const QColor disabledText = Mix(p.Window, p.Text, 0.45);
    palette.setColor(QPalette::Disabled, QPalette::Window, p.Window);
    palette.setColor(QPalette::Disabled, QPalette::Base, Mix(p.Base, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Button, Mix(p.Button, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Mix(p.Accent, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, p.AccentText);
    palette.setColor(QPalette::Disabled, QPalette::Light, light);
    palette.setColor(QPalette::Disabled, QPalette::Mid, Mix(mid, p.Window, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Dark, dark);
    return palette;
}

MessageWindow& FormMessageWindow(QWidget* form) {
    auto* window = form->findChild<MessageWindow*>(QStringLiteral("FormWindowHandle"), Qt::FindDirectChildrenOnly);
    if (window == nullptr) {
        window = new MessageWindow(form);
        window->setObjectName(QStringLiteral("FormWindowHandle"));
    }
    return *window;
}

WindowHandle FormHandle(QWidget* form) {
    return form != nullptr ? FormMessageWindow(form).Handle() : 0;
}

SkinController& SkinController::Instance() {
    static SkinController* controller = new SkinController();
    return *controller;
}

SkinController::SkinController() {
    nativeStyleName_ = QApplication::style() != nullptr ? QApplication::style()->name() : QStringLiteral("fusion");
    nativePalette_ = QApplication::palette();
    qApp->installEventFilter(this);
}

void SkinController::SetSkinName(const QString& name) {
    if (skinName_ == name) return;
    skinName_ = name;
    Changed();
}

void SkinController::SetSkinPaletteName(const QString& name) {
    if (paletteName_ == name) return;
    paletteName_ = name;
    Changed();
}

void SkinController::SetUseSkins(bool useSkins) {
    if (useSkins_ == useSkins) return;
    useSkins_ = useSkins;
    Changed();
}

void SkinController::SetNativeStyle(bool nativeStyle) {
    if (nativeStyle_ == nativeStyle) return;
    nativeStyle_ = nativeStyle;
    Changed();
}

void SkinController::SetTouchMode(bool touchMode) {
    if (touchMode_ == touchMode) return;
    touchMode_ = touchMode;
    Changed();
}

void SkinController::SetScrollbarMode(ScrollbarMode mode) {
    if (scrollbarMode_ == mode) return;
    scrollbarMode_ = mode;
    Changed();
}

void SkinController::SetFormCorners(FormCorners corners) {
    formCorners_ = corners;
}

void SkinController::SetUseSkinsInPopupMenus(bool use) {
    if (useSkinsInPopupMenus_ == use) return;
    useSkinsInPopupMenus_ = use;
    Changed();
}

void SkinController::EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
    if (updateCount_ == 0 && pending_) Apply();
}

void SkinController::Changed() {
    SyncElements();
    pending_ = true;
    if (updateCount_ == 0) Apply();
}

const SkinDefinition* SkinController::CurrentSkin() const {
    if (nativeStyle_ || !useSkins_) return nullptr;
    const SkinRegistry& registry = SkinRegistry::Instance();
    const SkinDefinition* skin = registry.Find(skinName_);
    if (skin == nullptr) skin = registry.Find(SkinRegistry::DefaultSkinName());
    if (skin == nullptr && !registry.Skins().empty()) skin = &registry.Skins().front();
    return skin;
}

const SkinPalette* SkinController::CurrentPalette() const {
    const SkinDefinition* skin = CurrentSkin();
    if (skin == nullptr || skin->Palettes.empty()) return nullptr;
    const SkinPalette* palette = skin->FindPalette(paletteName_);
    return palette != nullptr ? palette : &skin->Palettes.front();
}

SkinController::Look SkinController::CurrentLook() const {
    Look look;
    const SkinDefinition* skin = CurrentSkin();
    const SkinPalette* palette = CurrentPalette();
    look.Skinned = skin != nullptr && palette != nullptr;
    if (look.Skinned) {
        look.Skin = skin->Name;
        look.Palette = palette->Name;
        look.Style.Compact = skin->Spacing == SkinSpacing::Compact;
        look.SkinnedMenus = useSkinsInPopupMenus_;
    }
    look.Style.Scrollbars = scrollbarMode_;
    look.Style.TouchMode = touchMode_;
    return look;
}

void SkinController::Apply() {
    pending_ = false;
    const Look look = CurrentLook();
    if (applied_ && *applied_ == look) return;

    const bool styleChanged = !applied_ || applied_->Skinned != look.Skinned || !(applied_->Style == look.Style);
    if (styleChanged) {
        QStyle* base = QStyleFactory::create(look.Skinned ? QStringLiteral("Fusion") : nativeStyleName_);
        if (base == nullptr) base = QStyleFactory::create(QStringLiteral("Fusion"));
        QApplication::setStyle(new SkinStyle(base, look.Style));
    }

    if (look.Skinned) {
        const QPalette application = MakeApplicationPalette(*CurrentPalette());
        QApplication::setPalette(application);
        QApplication::setPalette(look.SkinnedMenus ? application : nativePalette_, "QMenu");
    } else {
        QApplication::setPalette(nativePalette_);
        QApplication::setPalette(nativePalette_, "QMenu");
    }

    applied_ = look;
    ++generation_;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (IsForm(window) && window->isVisible()) SkinWindow(window);
}

void SkinController::SyncElements() {
    SkinElementRegistry& elements = SkinElementRegistry::Instance();
    const SkinDefinition* skin = CurrentSkin();
    const SkinPalette* palette = CurrentPalette();
    if (skin == nullptr || palette == nullptr) {
        elements.SetCurrentSkin(nullptr);
        return;
    }
    Skin* current = elements.CurrentSkin();
    if (current == nullptr || current->Name() != skin->Name) {
        elements.SetCurrentSkin(skin->CreateElements(*palette));
    } else if (elementsPalette_ != palette->Name) {
        RecolorElements(*current, *palette);
    }
    elementsPalette_ = palette->Name;
}

void SkinController::SkinWindow(QWidget* window) {
    window->setProperty(kGenerationProperty, generation_);
    emit SkinForm(window);
}

bool SkinController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && generation_ > 0 && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (IsForm(widget) && widget->property(kGenerationProperty).toInt() != generation_) SkinWindow(widget);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrelon::platform
