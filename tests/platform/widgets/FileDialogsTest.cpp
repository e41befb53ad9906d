/*
 * Checks the file dialog components in two ways: how Windows filter strings become Qt name
 * filters, and how scoped answerers stand in for the user. Answerers nest, and only the innermost
 * one in scope answers. Each answerer records every request it receives. A cancelled answer, or no
 * answerer at all when running offscreen, makes Execute return false and leaves the component's
 * fields as they were.
 */
#include "platform/widgets/FileDialogs.h"

#include <gtest/gtest.h>

using namespace kestrelon::platform;

TEST(QtNameFilter, TurnsWindowsFiltersIntoQtOnes) {
    struct Case {
        QString windows, qt;
    } cases[] = {
        {"All files (*.*)|*.*", "All files (*)"},
        {"PDF files (*.pdf)|*.pdf|All files (*.*)|*.*", "PDF files (*.pdf);;All files (*)"},
        {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
        {"", ""},
        {"Dangling text", ""},
    };
    // Each case pairs a Windows filter string, where descriptions and patterns alternate between
    // bars, with the Qt filter expected. A string with no pattern half, like "Dangling text",
    // gives an empty filter. The input is streamed so a failure names the case.
    for (const auto& c : cases) EXPECT_EQ(QtNameFilter(c.windows), c.qt) << c.windows.toStdString();
}

TEST(FileDialogs, AnAnswererSeesEachRequestAndTheInnermostAnswers) {
    ScopedFileDialogAnswerer outer([](const FileDialogRequest&) { return QString("/outer"); });
    {
        ScopedFileDialogAnswerer inner([](const FileDialogRequest&) { return QString("/inner"); });
        FolderBrowser browser;
        browser.DialogCaption = "Select Folder";
        browser.Folder = "/start";
        EXPECT_TRUE(browser.Execute());
        EXPECT_EQ(browser.Folder, "/inner");
        ASSERT_EQ(inner.Requests().size(), 1u);
        EXPECT_EQ(inner.Requests()[0].Kind, FileDialogKind::SelectFolder);
        EXPECT_EQ(inner.Requests()[0].InitialFolder, "/start");
    }
    // The inner answerer has left scope here, so this request goes to the outer one, which records
    // the file name the dialog started with.
    OpenFileDialog dialog;
    dialog.Title = "Open";
    dialog.InitialDir = "/docs";
    dialog.FileName = "a.txt";
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/outer");
    ASSERT_EQ(outer.Requests().size(), 1u);
    EXPECT_EQ(outer.Requests()[0].FileName, "a.txt");
}

TEST(FileDialogs, ACancelledDialogLeavesTheComponentAsItWas) {
    ScopedFileDialogAnswerer cancel([](const FileDialogRequest&) { return std::nullopt; });
    OpenFileDialog dialog;
    dialog.FileName = "kept.txt";
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "kept.txt");
    FolderBrowser browser;
    browser.Folder = "/kept";
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.Folder, "/kept");
}

TEST(FileDialogs, WithoutAnAnswererOffscreenADialogCountsAsCancelled) {
    FolderBrowser browser;
    browser.Folder = "/kept";
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.Folder, "/kept");
}
