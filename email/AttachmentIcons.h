// The attachment list's icons (24 x 24): a page marked with the kind of file, by the file's extension.
#pragma once

#include "platform/widgets/ImageList.h"

#include <QString>

namespace kestrelon {

namespace AttachmentIcon {
inline constexpr int File = 0;
inline constexpr int Pdf = 1;
inline constexpr int Spreadsheet = 2;
inline constexpr int Text = 3;
inline constexpr int Xml = 4;
inline constexpr int WebPage = 5;
inline constexpr int Document = 6;
inline constexpr int Archive = 7;
inline constexpr int Picture = 8;
inline constexpr int Count = 9;
}  // namespace AttachmentIcon

// Letter case of the extension ignored; any extension not listed gives the plain file icon.
int AttachmentIconIndex(const QString& path);

// Fills the list with the nine icons in index order.
void FillAttachmentIcons(platform::ImageList& list);

}  // namespace kestrelon
