// Help topics named by keyword (the page of a help file a window names), for windows below the user interface:
// the program registers each topic's text, a window's F1 shows it.
#pragma once

#include <QString>

namespace kestrelon {

// Gives the keyword its text; a later registration replaces it.
void RegisterHelpTopic(const QString& keyword, const QString& text);
// The registered text of the keyword; empty when there is none.
QString HelpKeywordText(const QString& keyword);
// Shows the keyword's topic, or that no help is installed for it.
void ShowHelpKeyword(const QString& keyword);

}  // namespace kestrelon
