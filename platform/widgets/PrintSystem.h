// The printing system's process-wide look of its dialogs and its preview, and the controller component that
// a module keeps its own copy of these settings in.
#pragma once

#include <QString>

namespace kestrelon::platform {

struct PrintDialogsLookAndFeel {
    QString Kind = QStringLiteral("lfUltraFlat");  // lfFlat, lfStandard, lfUltraFlat or lfOffice11
    bool NativeStyle = true;
    QString SkinName;
};

// True for the four kinds of look above.
bool IsLookAndFeelKind(const QString& kind);

class PrintSystem {
public:
    // Shared by every dialog of the printing system.
    static PrintDialogsLookAndFeel& DialogsLookAndFeel();
    static QString PreviewDialogStyle();
    static void SetPreviewDialogStyle(const QString& style);
};

struct PrintEngineController {
    PrintDialogsLookAndFeel DialogsLookAndFeel;
    QString PreviewDialogStyle = QStringLiteral("Advanced");
};

}  // namespace kestrelon::platform
