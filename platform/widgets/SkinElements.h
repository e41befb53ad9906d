// The elements of the skin the user interface paints with, which the program adjusts while it runs.
#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace kestrelon::platform {

// A Windows colour value: red in the lowest byte, green in the next, blue in the third.
using WindowsColor = std::int32_t;
QColor ColorFromWindows(WindowsColor colour);
WindowsColor WindowsFromColor(const QColor& colour);

// One named part of a skin: its colours and the margins of its content.
struct SkinElement {
    WindowsColor Color = 0;
    WindowsColor TextColor = 0;
    QMargins ContentOffset;
    // The content margins in the compact touch mode.
    QMargins ContentOffsetCompact;
};

// A skin: named groups of named elements.
class Skin {
public:
    explicit Skin(QString name) : name_(std::move(name)) {}

    const QString& Name() const { return name_; }

    // Adds the element (or returns the one already there).
    SkinElement& AddElement(const QString& group, const QString& element);

    // Null when the skin has no such group or no such element in it.
    SkinElement* FindElement(const QString& group, const QString& element);

private:
    QString name_;
    std::map<QString, std::map<QString, SkinElement>> groups_;
};

// The skin of the root look and feel, shared by every window of the process; main thread only.
class SkinElementRegistry {
public:
    static SkinElementRegistry& Instance();

    // Null while the native look is in use.
    Skin* CurrentSkin() const { return skin_.get(); }

    // A null skin returns to the native look.
    void SetCurrentSkin(std::unique_ptr<Skin> skin) { skin_ = std::move(skin); }

private:
    SkinElementRegistry() = default;

    std::unique_ptr<Skin> skin_;
};

}  // namespace kestrelon::platform
