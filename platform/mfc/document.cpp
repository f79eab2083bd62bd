/*
 * Holds a document's title, path, modified flag and views, and runs the file commands. Save and
 * Save As go through DoSave, which asks for a name when there is no path, and then OnSaveDocument,
 * which serializes into memory and writes the bytes. Opening reads the whole file and serializes
 * it back in load mode. A document with a frame closes through that frame, whose destruction
 * deletes the document once it has no views left.
 */
#include "document.h"

#include "afx_ids.h"
#include "doc_template.h"
#include "file_dialog.h"
#include "frame.h"
#include "view.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

void CArchive::Write(const void* data, UINT count)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

UINT CArchive::Read(void* data, UINT count)
{
    // Clamped to what is left: with 10 bytes, position 8 and count 4, two bytes are copied and 2
    // is returned; at the end it returns 0.
    const std::size_t available = std::min<std::size_t>(count, m_buffer.size() - m_position);
    std::memcpy(data, m_buffer.data() + m_position, available);
    m_position += available;
    return static_cast<UINT>(available);
}

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views that outlive the document are left with no document instead of a dangling pointer.
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FALSE;
    std::vector<BYTE> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file is read in full before DeleteContents, so a file that cannot be opened leaves the
    // current contents as they were.
    DeleteContents();
    CArchive archive(buffer, CArchive::load);
    Serialize(archive);
    SetModifiedFlag(FALSE);
    return TRUE;
}

std::vector<BYTE> CDocument::StoredForm()
{
    std::vector<BYTE> buffer;
    CArchive archive(buffer, CArchive::store);
    // The base Serialize writes nothing, so a document that does not override it has an empty
    // stored form.
    Serialize(archive);
    return buffer;
}

BOOL CDocument::OnSaveDocument(LPCSTR path)
{
    const std::vector<BYTE> buffer = StoredForm();
    // Nothing to store: never put an empty file in place of an existing one.
    if (!path || buffer.empty())
        return FALSE;
    // The bytes go to a side file first, "a.txt" to "a.txt.saving", and only a complete write is
    // renamed over the target, so a failed save keeps the old file.
    const std::string temp = std::string(path) + ".saving";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        if (!file.flush()) {
            std::filesystem::remove(temp);
            return FALSE;
        }
    }
    std::error_code error;
    // The error_code overloads turn a failed rename or cleanup into a FALSE result.
    std::filesystem::rename(temp, path, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // The document's frame goes with it; the frame's destruction deletes the document.
    if (!m_views.empty())
        if (CFrameWnd* frame = m_views.front()->GetParentFrame()) {
            // DestroyWindow deletes the view and then this document once it has no views; nothing
            // may touch members after it.
            frame->DestroyWindow();
            return;
        }
    // Without a frame the document deletes itself, and nothing may use it after this call.
    DeleteContents();
    delete this;
}

void CDocument::DeleteContents() {}

void CDocument::Serialize(CArchive&) {}

BOOL CDocument::SaveModified()
{
    return TRUE;
}

void CDocument::SetTitle(LPCSTR title)
{
    m_strTitle = title ? title : "";
    UpdateFrameTitles();
}

void CDocument::SetPathName(LPCSTR path)
{
    m_strPathName = path ? path : "";
    // The title is the path's last part: "docs/report.txt" gives "report.txt", and an empty path
    // gives an empty title.
    SetTitle(std::filesystem::path(m_strPathName).filename().string().c_str());
}

void CDocument::UpdateFrameTitles()
{
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

void CDocument::AddView(CView* view)
{
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    // Removes every occurrence of the view, not just the first.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // Every view but `sender` is told; a null sender reaches them all.
    for (CView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnCmdMsg(UINT id, int code, void* extra, bool probeOnly)
{
    // The document's own map is asked first, then its template's.
    if (CCmdTarget::OnCmdMsg(id, code, extra, probeOnly))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, extra, probeOnly);
}

BOOL CDocument::DoSave(LPCSTR path)
{
    // A document without a stored form has nothing to save: no file dialog, no file.
    if (StoredForm().empty())
        return FALSE;
    std::string target = path ? path : "";
    // No path means Save As: the dialog starts at the title, and its choice becomes the target.
    if (target.empty()) {
        CFileDialog dialog(FALSE, nullptr, m_strTitle.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "All Files (*.*)|*.*||");
        if (dialog.DoModal() != IDOK)
            return FALSE;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target.c_str()))
        return FALSE;
    // Only after a successful write does the document take the new path and title.
    SetPathName(target.c_str());
    return TRUE;
}

void CDocument::OnFileSave()
{
    DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str());
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}

void CDocument::OnFileClose()
{
    // The base SaveModified always agrees, so Close goes straight to OnCloseDocument.
    if (SaveModified())
        OnCloseDocument();
}
