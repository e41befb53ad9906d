/*
 * Checks the skin element table: the registry holds no skin until one is set and none again after
 * it is cleared, and a skin finds an element only by its group and name together. Adding an
 * element that already exists returns the one already there.
 */
#include "platform/widgets/SkinElements.h"

#include <gtest/gtest.h>

using namespace kestrelon::platform;

TEST(SkinElementRegistry, AnswersNoSkinUntilOneIsSet) {
    EXPECT_EQ(SkinElementRegistry::Instance().CurrentSkin(), nullptr);

    auto skin = std::make_unique<Skin>("WXICompact");
    skin->AddElement("HamburgerMenu", "Item").TextColor = 0x202020;
    // Ownership of the skin passes to the registry, so the test keeps only the raw pointer it
    // reads back.
    SkinElementRegistry::Instance().SetCurrentSkin(std::move(skin));
    Skin* current = SkinElementRegistry::Instance().CurrentSkin();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Name(), "WXICompact");

    // Clearing the skin puts the registry back in the empty state the first check expects, so the
    // test leaves nothing behind for the next one.
    SkinElementRegistry::Instance().SetCurrentSkin(nullptr);
    EXPECT_EQ(SkinElementRegistry::Instance().CurrentSkin(), nullptr);
}

TEST(Skin, FindsElementsByGroupAndNameOnly) {
    Skin skin("Test");
    skin.AddElement("Common", "GaugeBackground").Color = 0x123456;
    skin.AddElement("HamburgerMenu", "Item");

    ASSERT_NE(skin.FindElement("Common", "GaugeBackground"), nullptr);
    EXPECT_EQ(skin.FindElement("Common", "GaugeBackground")->Color, 0x123456);
    EXPECT_EQ(skin.FindElement("Common", "Item"), nullptr);
    EXPECT_EQ(skin.FindElement("Missing", "GaugeBackground"), nullptr);

    // Adding an element that is there already keeps it.
    skin.AddElement("Common", "GaugeBackground");
    EXPECT_EQ(skin.FindElement("Common", "GaugeBackground")->Color, 0x123456);
}
