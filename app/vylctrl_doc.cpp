/*
 * Holds an image read from a bitmap file and a preview rebuilt from it by the compression
 * pipeline, and handles the commands that open, recompress, toggle and describe them. Both images
 * are global memory handles the document owns: each is freed before it is replaced, and again in
 * the destructor. Opening a file or confirming new settings calls UpdatePreview, which rebuilds
 * the preview with its compressed size and repaints. The view draws whichever image
 * m_bShowCompressed selects.
 */
#include "vylctrl_doc.h"

#include "app.h"
#include "compression_settings.h"
#include "cursor.h"
#include "dib_file.h"
#include "file_dialog.h"
#include "help_viewer.h"
#include "image_info_dlg.h"
#include "image_statistics.h"
#include "message_box.h"
#include "preview_pipeline.h"
#include "resource.h"
#include "set_compression_dlg.h"
#include "settings_store.h"

namespace {

constexpr const char* kOpenFilter = "Generic Bitmap(*.bmp)|*.bmp|DIBitmap(*.dib)|*.dib||";

// Shows the wait cursor for the length of a scope.
class WaitCursor {
public:
    // The previous cursor is saved on entry so the destructor can restore it, even when the scope
    // is left early by a return.
    WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

} // namespace

IMPLEMENT_DYNCREATE(CVylctrlDoc, CDocument)

BEGIN_MESSAGE_MAP(CVylctrlDoc, CDocument)
ON_COMMAND(ID_EDIT_SETCOMPRESSION, OnEditSetCompression)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_VIEW_COMPRESSED, OnViewCompressed)
ON_UPDATE_COMMAND_UI(ID_VIEW_COMPRESSED, OnUpdateViewCompressed)
ON_COMMAND(ID_VIEW_IMAGEINFO, OnViewImageInfo)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
END_MESSAGE_MAP()

CVylctrlDoc::CVylctrlDoc()
{
    // The settings are the sibling product's, in its key.
    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    // Must follow SetSettingsKeys so that the settings are read from that key.
    LoadCompressionSettings();
}

CVylctrlDoc::~CVylctrlDoc()
{
    if (m_hOriginalDib)
        GlobalFree(m_hOriginalDib);
    if (m_hPreviewDib)
        GlobalFree(m_hPreviewDib);
}

BOOL CVylctrlDoc::OnNewDocument()
{
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

void CVylctrlDoc::Serialize(CArchive&) {}

void CVylctrlDoc::RepaintMainWindow()
{
    if (CWnd* main = AfxGetMainWnd())
        main->InvalidateRect(nullptr, TRUE);
}

void CVylctrlDoc::UpdatePreview()
{
    if (m_hPreviewDib) {
        GlobalFree(m_hPreviewDib);
        m_hPreviewDib = nullptr;
    }
    // On failure the preview stays null, so the view draws nothing while the compressed image is
    // selected; the repaint still happens.
    m_hPreviewDib = MakePreviewDib(m_hOriginalDib, &m_nCompressedSize);
    if (!m_hPreviewDib)
        AfxMessageBox(IDS_COMPRESS_FAILED, MB_ICONINFORMATION, static_cast<UINT>(-1));
    RepaintMainWindow();
}

void CVylctrlDoc::OnEditSetCompression()
{
    CSetCompressionDlg dialog(nullptr);
    // The dialog is told whether an image is loaded; on cancel neither the preview nor the display
    // choice changes.
    if (dialog.RunModal(m_hOriginalDib ? TRUE : FALSE) != IDOK)
        return;
    WaitCursor wait;
    UpdatePreview();
    // The display switches to the new preview even when building it failed.
    m_bShowCompressed = TRUE;
}

void CVylctrlDoc::OnFileOpen()
{
    CFileDialog dialog(TRUE, "*.bmp", "*.bmp", OFN_FILEMUSTEXIST, kOpenFilter, nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    WaitCursor wait;
    // Paths of any length: the path is passed as it came from the dialog.
    const std::string path = dialog.GetPathName();
    HDIB dib = ReadDibFile(path.c_str());
    // A failed read leaves the title and the current image untouched; the old image is freed only
    // once the new one is in hand.
    if (!dib) {
        AfxMessageBox(IDS_READ_FAILED, MB_ICONINFORMATION, static_cast<UINT>(-1));
        return;
    }
    SetTitle(dialog.GetFileTitle().c_str());
    if (m_hOriginalDib)
        GlobalFree(m_hOriginalDib);
    m_hOriginalDib = dib;
    NormalizeDibHeader(m_hOriginalDib);
    UpdatePreview();
}

void CVylctrlDoc::OnViewCompressed()
{
    m_bShowCompressed = m_bShowCompressed ? FALSE : TRUE;
    RepaintMainWindow();
}

void CVylctrlDoc::OnUpdateViewCompressed(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_bShowCompressed);
}

void CVylctrlDoc::OnViewImageInfo()
{
    if (!m_hOriginalDib)
        return;
    const LONG colors = OriginalColorCount(m_hOriginalDib);
    // The original size is the size of the global block holding the DIB, header and pixels, not
    // the file's size.
    const auto originalSize = static_cast<LONG>(GlobalSize(m_hOriginalDib));
    CImageInfoDlg dialog(originalSize, m_nCompressedSize, colors, nullptr);
    dialog.DoModal();
}

void CVylctrlDoc::OnHelpContents()
{
    // The help file is looked for beside the program, whatever its path's length.
    const std::string path = SiblingFilePath(ModuleFilePath(), kHelpFileName);
    CWinApp* app = AfxGetApp();
    WinHelpA(app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr, path.c_str(), HELP_CONTENTS, 0);
}
