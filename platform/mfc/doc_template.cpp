/*
 * Creates documents and frames from runtime classes and runs the single-document open path.
 * CSingleDocTemplate keeps at most one document. On later opens it asks SaveModified and reuses
 * that document and its first view's frame. On first use it creates both, and drops them again if
 * creation or loading fails. The fields of the doc string are the newline-separated parts of the
 * template's resource string.
 */
#include "doc_template.h"

#include "app.h"
#include "document.h"
#include "frame.h"
#include "message_box.h"
#include "view.h"

#include <sstream>

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* documentClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(documentClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(std::string& text, DocStringIndex index) const
{
    std::istringstream fields(LoadResourceString(m_nIDResource));
    std::string field;
    // The fields are split at '\n' and numbered from 0, so "A\nB\nC" with index 1 gives "B". An
    // index past the last field clears text and returns FALSE.
    for (int i = 0; std::getline(fields, field, '\n'); ++i)
        if (i == index) {
            text = field;
            return TRUE;
        }
    text.clear();
    return FALSE;
}

void CDocTemplate::SetDefaultTitle(CDocument* document) const
{
    std::string title;
    // A missing or empty name field gives the title "Untitled".
    if (!GetDocString(title, docName) || title.empty())
        title = "Untitled";
    document->SetTitle(title.c_str());
}

CDocument* CDocTemplate::CreateNewDocument()
{
    // The result is null when there is no class or the object created is not a CDocument.
    auto* document = dynamic_cast<CDocument*>(m_pDocClass ? m_pDocClass->CreateObject() : nullptr);
    if (document)
        document->m_pDocTemplate = this;
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    auto* frame = dynamic_cast<CFrameWnd*>(m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr);
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = document;
    context.m_pNewDocTemplate = this;
    // A frame whose LoadFrame fails is deleted here, so the caller only ever gets a loaded frame
    // or null.
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document)
{
    frame->InitialUpdateFrame(document, TRUE);
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The template owns its single document.
    delete m_pOnlyDoc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR path)
{
    CDocument* document = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (document) {
        // If the user declines to save, or saving fails, the current document stays as it is.
        if (!document->SaveModified())
            return nullptr;
        if (!document->Views().empty())
            frame = document->Views().front()->GetParentFrame();
    } else {
        document = CreateNewDocument();
        if (!document) {
            AfxMessageBox("Failed to create empty document.");
            return nullptr;
        }
        m_pOnlyDoc = document;
        created = true;
        frame = CreateNewFrame(document);
        if (!frame) {
            AfxMessageBox("Failed to create empty document.");
            m_pOnlyDoc = nullptr;
            delete document;
            return nullptr;
        }
    }
    if (!path) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            // Only a frame this call created is destroyed. A reused frame keeps its current state.
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
    } else if (!document->OnOpenDocument(path)) {
        if (created)
            frame->DestroyWindow();
        return nullptr;
    } else {
        document->SetPathName(path);
    }
    CWinApp* app = AfxGetApp();
    // The first frame created becomes the main window when the application has none yet.
    if (created && app && !app->m_pMainWnd)
        app->m_pMainWnd = frame;
    if (frame)
        InitialUpdateFrame(frame, document);
    return document;
}

void CSingleDocTemplate::RemoveDocument(CDocument* document)
{
    // The pointer is cleared without deleting, so the destructor does not touch a document that is
    // gone.
    if (m_pOnlyDoc == document)
        m_pOnlyDoc = nullptr;
}
