/*
 * Builds the About box from its dialog template, with no handlers of its own.
 */
#include "about_dlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
