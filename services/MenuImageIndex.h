// The indices of the shared image lists that the modules name, in one place; icons/MenuImages.manifest says
// which icon stands behind each of them.
#pragma once

namespace kestrelon {

// MenuImages().MainMenu, and cxImageListMainMenu with the same indices.
namespace MainMenuImage {
inline constexpr int Printers = 2;
inline constexpr int ClearLog = 3;
inline constexpr int Undo = 4;
inline constexpr int Help = 6;
inline constexpr int CopyToClipboard = 29;
inline constexpr int Save = 32;
inline constexpr int OpenFile = 33;
inline constexpr int New = 37;
inline constexpr int Connect = 39;
inline constexpr int Disconnect = 40;
inline constexpr int OdbcDataSources = 51;
inline constexpr int Clear = 57;
inline constexpr int Delete = 57;
inline constexpr int DeviceManager = 59;
inline constexpr int SendEmail = 61;
inline constexpr int DateAndTime = 64;
inline constexpr int Information = 103;
inline constexpr int LockWeight = 134;
inline constexpr int PortFailure = 163;
inline constexpr int UnlockWeight = 189;
inline constexpr int RegionalSettings = 191;
inline constexpr int Open = 279;
inline constexpr int SelectFolder = 291;
inline constexpr int ViewFolder = 292;
inline constexpr int Count = 307;
}  // namespace MainMenuImage

// MenuImages().cxImageListFrameEditorNavBar.
namespace FrameEditorNavBarImage {
inline constexpr int Undo = 0;
inline constexpr int Exit = 1;
inline constexpr int Home = 2;
inline constexpr int Print = 3;
inline constexpr int Settings = 4;
inline constexpr int Redo = 5;
inline constexpr int Colors = 6;
inline constexpr int Delete = 7;
inline constexpr int Folders = 8;
inline constexpr int FitToContent = 9;
inline constexpr int Fill = 10;
inline constexpr int SelectAll = 11;
inline constexpr int Expand = 12;
inline constexpr int Collapse = 13;
inline constexpr int Appearance = 24;
inline constexpr int PrintAndReset = 69;
inline constexpr int About = 76;
inline constexpr int System = 77;
inline constexpr int Scale = 78;
inline constexpr int Count = 93;
}  // namespace FrameEditorNavBarImage

// MenuImages().cxImageListDBNavigator.
namespace DBNavigatorImage {
inline constexpr int Previous = 0;
inline constexpr int First = 1;
inline constexpr int Last = 2;
inline constexpr int Next = 3;
inline constexpr int NewWindow = 4;
inline constexpr int FolderList = 5;
inline constexpr int Count = 6;
}  // namespace DBNavigatorImage

// The images of the alert module's own windows (TDMAlertWindowHelpers::cxImageList1).
namespace AlertImage {
inline constexpr int Error = 0;
inline constexpr int Information = 1;
inline constexpr int Warning = 2;
inline constexpr int Database = 3;
inline constexpr int EditConnection = 4;
inline constexpr int AddDataSource = 5;
inline constexpr int EditDataSource = 6;
inline constexpr int DeleteDataSource = 7;
inline constexpr int Count = 8;
}  // namespace AlertImage

}  // namespace kestrelon
