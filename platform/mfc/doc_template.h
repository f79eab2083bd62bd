// Document templates: which document, frame and view classes make up a document, and
// the document's strings.
#pragma once

#include "cmd_target.h"

#include <string>

class CDocument;
class CFrameWnd;
class CView;
class CDocTemplate;

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

    CDocTemplate(UINT resourceId, const CRuntimeClass* documentClass, const CRuntimeClass* frameClass,
                 const CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    // Field `index` of the template's string (resource `resourceId`, fields split by '\n').
    BOOL GetDocString(std::string& text, DocStringIndex index) const;
    // Null `path`: a new, empty document; else the document read from `path`.
    virtual CDocument* OpenDocumentFile(LPCSTR path) = 0;
    virtual void RemoveDocument(CDocument* document) = 0;
    void SetDefaultTitle(CDocument* document) const;

    UINT m_nIDResource;

protected:
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* document);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* document);

    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
};

// One document and one frame at a time: New and Open reuse them.
class CSingleDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(LPCSTR path) override;
    void RemoveDocument(CDocument* document) override;
    CDocument* GetOnlyDocument() const { return m_pOnlyDoc; }

private:
    CDocument* m_pOnlyDoc = nullptr;
};
