/*
 * Keeps the process-wide print settings in function-local statics, made on first use; the preview
 * style starts as "Advanced" and PrintSystem reads and replaces it.
 */
#include "platform/widgets/PrintSystem.h"

#include <QStringList>

namespace kestrelon::platform {
namespace {

QString& PreviewStyle() {
    static QString style = QStringLiteral("Advanced");
    return style;
}

}  // namespace

bool IsLookAndFeelKind(const QString& kind) {
    // Matching is exact and case-sensitive.
    static const QStringList kinds{"lfFlat", "lfStandard", "lfUltraFlat", "lfOffice11"};
    return kinds.contains(kind);
}

PrintDialogsLookAndFeel& PrintSystem::DialogsLookAndFeel() {
    static PrintDialogsLookAndFeel look;
    return look;
}

QString PrintSystem::PreviewDialogStyle() {
    return PreviewStyle();
}

void PrintSystem::SetPreviewDialogStyle(const QString& style) {
    PreviewStyle() = style;
}

}  // namespace kestrelon::platform
