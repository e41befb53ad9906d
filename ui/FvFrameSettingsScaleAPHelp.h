// The help of the pages: the topics by context number, the context each control carries, and F1.
#pragma once

#include <QString>
#include <QWidget>

namespace kestrelon {

namespace platform {
class ActionList;
}  // namespace platform

// The help text of a context number, from the program's own help topics; empty when there is none.
QString HelpTopicText(int context);
// Shows the topic of a context, or that no help is installed for it.
void ShowHelpContext(int context);
// The help context of a control: its own, else that of the nearest parent that has one; 0 when none has.
int HelpContextOf(const QWidget* widget);
// Adds the F1 action of a page of the main window, which offers its keys to every page's actions: while the
// page is shown, F1 shows the topic of the focused control inside it, else the page's own.
void AddPageHelpAction(platform::ActionList& actions, QWidget& page);

namespace scale_page {

// The property that holds a control's help context; F1 looks for it from the focused control upwards.
inline constexpr char kHelpContext[] = "HelpContext";

inline void SetHelp(QWidget* widget, int context) {
    widget->setProperty(kHelpContext, context);
}

namespace help {
inline constexpr int Page = 4100;
inline constexpr int LayoutControl = 1000;
inline constexpr int Style = 4104;
inline constexpr int GaugeKind = 4105;
inline constexpr int UseStyle = 4106;
inline constexpr int Format = 4107;
inline constexpr int Packet = 4108;
inline constexpr int Conditions = 4110;
inline constexpr int ScaleList = 5100;
inline constexpr int Port = 5300;
inline constexpr int Display = 5400;
inline constexpr int ConditionsNavigator = 5500;
inline constexpr int Log = 5800;
}  // namespace help

}  // namespace scale_page
}  // namespace kestrelon
