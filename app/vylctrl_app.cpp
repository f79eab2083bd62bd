/*
 * Defines the single application object and starts it. It sets the dialog colours and loads the
 * recent-file list with four entries. It then registers a single-document template that ties
 * document, frame and view together, and opens an empty document. About shows a modal dialog.
 */
#include "vylctrl_app.h"

#include "about_dlg.h"
#include "doc_template.h"
#include "main_frame.h"
#include "resource.h"
#include "vylctrl_doc.h"
#include "vylctrl_view.h"

CVylctrlApp theApp;

BEGIN_MESSAGE_MAP(CVylctrlApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

BOOL CVylctrlApp::InitInstance()
{
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    LoadStdProfileSettings(4);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CVylctrlDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CVylctrlView)));
    // The command line is not looked at: the program always starts empty.
    OnFileNew();
    return TRUE;
}

void CVylctrlApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}
