// The object names and properties by which the windowing layers mark their widgets. The
// framework finds controls by them, and tests find what a person sees on screen by them.
#pragma once

#include <QString>

namespace widget_names {

inline constexpr char kMainFrame[] = "mainFrame";
inline constexpr char kView[] = "view";
inline constexpr char kStatusBar[] = "statusBar";
inline constexpr char kMessagePane[] = "messagePane";
inline constexpr char kMessageBox[] = "messageBox";
inline constexpr char kFileDialog[] = "fileDialog";
inline constexpr char kReadOnlyBox[] = "readOnlyBox";
inline constexpr char kHelpViewer[] = "helpViewer";
// A template dialog is named for its template: "dialog" followed by the template id.
inline constexpr char kDialogPrefix[] = "dialog";
// The property that holds a dialog control's id.
inline constexpr char kControlIdProperty[] = "controlId";

inline QString Dialog(int templateId)
{
    return kDialogPrefix + QString::number(templateId);
}
inline QString Control(int id)
{
    return QString("control%1").arg(id);
}
inline QString StatusPane(unsigned id)
{
    return QString("pane%1").arg(id);
}
inline QString Accelerator(unsigned command)
{
    return QString("accelerator%1").arg(command);
}

} // namespace widget_names
