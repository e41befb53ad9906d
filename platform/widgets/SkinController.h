// The application-wide look and feel: which skin and palette every window wears, or the desktop's own
// ("Windows style") look, the touch mode and the scroll-bar mode. Applying a change re-skins every open
// window and raises SkinForm once for each; a window shown later is skinned, and raises SkinForm, as it
// first appears after a change.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/MessageWindow.h"
#include "platform/widgets/SkinStyle.h"

class QWidget;

namespace kestrelon::platform {

struct SkinDefinition;
struct SkinPalette;

// Window corners are drawn by the window manager here; the value is kept so stored settings survive.
enum class FormCorners { Default, Rounded, Square, SmallRounded };

QString ScrollbarModeText(ScrollbarMode mode);  // "sbmDefault", "sbmTouch", "sbmHybrid"
std::optional<ScrollbarMode> ParseScrollbarMode(const QString& text);
QString FormCornersText(FormCorners corners);  // "fcDefault", "fcRounded", "fcSquare", "fcSmallRounded"
std::optional<FormCorners> ParseFormCorners(const QString& text);

// A palette for the whole application in the colours of a skin palette.
QPalette MakeApplicationPalette(const SkinPalette& palette);

// The hidden message window that stands for a form's window handle, made on first use and living as long
// as the form.
MessageWindow& FormMessageWindow(QWidget* form);
WindowHandle FormHandle(QWidget* form);

class SkinController : public QObject {
    Q_OBJECT

public:
    // The root look and feel of the process; needs the QApplication. Main thread only.
    static SkinController& Instance();

    QString SkinName() const { return skinName_; }
    void SetSkinName(const QString& name);
    QString SkinPaletteName() const { return paletteName_; }
    void SetSkinPaletteName(const QString& name);
    bool UseSkins() const { return useSkins_; }
    void SetUseSkins(bool useSkins);
    // The desktop's own look instead of a skin; wins over UseSkins.
    bool NativeStyle() const { return nativeStyle_; }
    void SetNativeStyle(bool nativeStyle);
    bool TouchMode() const { return touchMode_; }
    void SetTouchMode(bool touchMode);
    ScrollbarMode Scrollbars() const { return scrollbarMode_; }
    void SetScrollbarMode(ScrollbarMode mode);
    FormCorners Corners() const { return formCorners_; }
    void SetFormCorners(FormCorners corners);
    bool UseSkinsInPopupMenus() const { return useSkinsInPopupMenus_; }
    void SetUseSkinsInPopupMenus(bool use);

    // Changes inside a bracket are applied once, at the outermost EndUpdate.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    // The skin being worn, or null in the Windows style. An unknown skin name wears the default skin; an
    // unknown palette name the skin's first palette.
    const SkinDefinition* CurrentSkin() const;
    const SkinPalette* CurrentPalette() const;

    // The number of looks applied so far; each raises SkinForm for every window.
    int Generation() const { return generation_; }

signals:
    // A window has been re-skinned.
    void SkinForm(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SkinController();

    struct Look {
        bool Skinned = false;
        QString Skin;
        QString Palette;
        SkinStyleOptions Style;
        bool SkinnedMenus = true;
        bool operator==(const Look&) const = default;
    };

    void Changed();
    // The application's and the themed classes' palettes for a look.
    void SetPalettes(const Look& look);
    // A desktop theme or palette that changed while the program runs has put its own colours over the
    // skin's: the worn look's palettes are set again. In the Windows style the desktop's colours are kept.
    void ReassertPalettes();
    // The element table follows the skin and palette at once, also inside a bracket, so that adjustments
    // made before the bracket ends land in the table that will be worn.
    void SyncElements();
    Look CurrentLook() const;
    void Apply();
    void SkinWindow(QWidget* window);

    QString skinName_ = QStringLiteral("WXICompact");
    QString paletteName_ = QStringLiteral("Default");
    bool useSkins_ = true;
    bool nativeStyle_ = true;
    bool touchMode_ = false;
    ScrollbarMode scrollbarMode_ = ScrollbarMode::Default;
    FormCorners formCorners_ = FormCorners::Default;
    bool useSkinsInPopupMenus_ = true;

    int updateCount_ = 0;
    bool pending_ = false;
    // True while the controller sets palettes itself: the change events that causes are its own.
    bool settingPalettes_ = false;
    bool reassertQueued_ = false;
    int generation_ = 0;
    std::optional<Look> applied_;
    QString elementsPalette_;
    QString nativeStyleName_;
    QPalette nativePalette_;
    // The desktop's palettes of the widget classes a skin recolours, put back with the Windows style.
    std::vector<std::pair<QByteArray, QPalette>> nativeClassPalettes_;
};

}  // namespace kestrelon::platform
