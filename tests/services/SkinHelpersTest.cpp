/*
 * Tests IsDarkColor's channel-sum threshold and the skin-element helpers. The helpers look up
 * elements by group and name in the current skin of the SkinElementRegistry singleton. With no
 * current skin set they find nothing and change nothing; once a skin is installed they change only
 * elements that exist in it.
 */
#include "services/SkinHelpers.h"

#include <gtest/gtest.h>

using namespace kestrelon;
using kestrelon::platform::Skin;
using kestrelon::platform::SkinElementRegistry;
using kestrelon::platform::WindowsColor;

namespace {

// Packs red into the low byte, green into the next and blue into the third, which is the layout
// the IsDarkColor cases rely on.
constexpr WindowsColor Rgb(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

}  // namespace

// The boundary cases pin the rule to channel sums: 128+128+128 = 384 is not dark, while 383 is;
// 255+129 = 384 is not dark, while 383 is.
TEST(IsDarkColor, IsDarkBelowAChannelSumOf384) {
    struct Case {
        WindowsColor colour;
        bool dark;
    } cases[] = {
        {Rgb(255, 0, 0), true},
        {Rgb(128, 128, 128), false},
        {Rgb(128, 128, 127), true},
        {Rgb(0, 0, 0), true},
        {Rgb(255, 255, 255), false},
        {Rgb(0, 0, 255), true},
        {Rgb(255, 129, 0), false},
        {Rgb(255, 128, 0), true},
        // A system colour constant is not resolved: only its low three bytes count.
        {static_cast<WindowsColor>(0xFF00000F), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDarkColor(c.colour), c.dark) << std::hex << c.colour;
}

TEST(SkinElementHelpers, WithoutASkinFindNothingAndChangeNothing) {
    // The registry is process-wide, so the test clears the current skin itself rather than relying
    // on whatever an earlier test left.
    SkinElementRegistry::Instance().SetCurrentSkin(nullptr);
    EXPECT_EQ(FindSkinElement("Common", "GaugeBackground"), nullptr);
    EXPECT_FALSE(SetSkinElementColor("Common", "GaugeBackground", Rgb(1, 2, 3)));
    EXPECT_FALSE(SetSkinElementContentOffset("Common", "DropDownButtonRight", QMargins(0, 0, 0, 0)));
    EXPECT_FALSE(SetSkinElementContentOffsetCompact("Common", "DropDownButtonRight", QMargins(2, 0, 2, 0)));
}

TEST(SkinElementHelpers, ChangeTheElementOfTheCurrentSkinOnly) {
    // The skin is built here and then handed to the registry through the unique_ptr, so after the
    // move the registry owns it.
    auto skin = std::make_unique<Skin>("WXICompact");
    skin->AddElement("Common", "GaugeBackground");
    // AddElement returns the new element by reference, so its starting offset can be set here and
    // the test can then confirm it is overwritten.
    skin->AddElement("Common", "DropDownButtonRight").ContentOffset = QMargins(5, 5, 5, 5);
    SkinElementRegistry::Instance().SetCurrentSkin(std::move(skin));

    EXPECT_TRUE(SetSkinElementColor("Common", "GaugeBackground", Rgb(10, 20, 30)));
    EXPECT_EQ(FindSkinElement("Common", "GaugeBackground")->Color, Rgb(10, 20, 30));

    EXPECT_TRUE(SetSkinElementContentOffset("Common", "DropDownButtonRight", QMargins(0, 0, 0, 0)));
    // The ordinary and compact content offsets are separate fields, and each setter must change
    // only its own.
    EXPECT_TRUE(SetSkinElementContentOffsetCompact("Common", "DropDownButtonRight", QMargins(2, 0, 2, 0)));
    const auto* dropDown = FindSkinElement("Common", "DropDownButtonRight");
    EXPECT_EQ(dropDown->ContentOffset, QMargins(0, 0, 0, 0));
    EXPECT_EQ(dropDown->ContentOffsetCompact, QMargins(2, 0, 2, 0));

    EXPECT_EQ(FindSkinElement("Common", "Missing"), nullptr);
    // The skin has no HamburgerMenu group, so both finding and setting in it must fail without
    // adding anything.
    EXPECT_EQ(FindSkinElement("HamburgerMenu", "Item"), nullptr);
    EXPECT_FALSE(SetSkinElementColor("HamburgerMenu", "Item", Rgb(1, 1, 1)));

    // Clearing the skin leaves the shared registry empty for later tests and shows that lookups
    // stop once the skin is gone.
    SkinElementRegistry::Instance().SetCurrentSkin(nullptr);
    EXPECT_EQ(FindSkinElement("Common", "GaugeBackground"), nullptr);
}
