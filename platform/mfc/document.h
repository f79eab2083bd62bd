// Documents: the data of a document/view program, with its title, its views and the
// standard file commands.
#pragma once

#include "cmd_target.h"

#include <string>
#include <vector>

class CView;
class CDocTemplate;

// A document's stored form being written or read, in memory.
class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    CArchive(std::vector<BYTE>& buffer, Mode mode) : m_buffer(buffer), m_mode(mode) {}
    BOOL IsStoring() const { return m_mode == store ? TRUE : FALSE; }
    BOOL IsLoading() const { return m_mode == load ? TRUE : FALSE; }
    void Write(const void* data, UINT count);
    // Returns the bytes read, fewer at the end.
    UINT Read(void* data, UINT count);

private:
    std::vector<BYTE>& m_buffer;
    Mode m_mode;
    std::size_t m_position = 0;
};

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR path);
    // Writes the stored form to `path`, replacing the file at once. A document whose
    // stored form is empty writes nothing and keeps an existing file.
    virtual BOOL OnSaveDocument(LPCSTR path);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    virtual void Serialize(CArchive& archive);
    virtual BOOL SaveModified();

    virtual void SetTitle(LPCSTR title);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetPathName(LPCSTR path);
    const std::string& GetPathName() const { return m_strPathName; }
    BOOL IsModified() const { return m_bModified ? TRUE : FALSE; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified != FALSE; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    BOOL OnCmdMsg(UINT id, int code, void* extra, bool probeOnly = false) override;

    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();
    afx_msg void OnFileClose();

    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    // The stored form; empty when the document has none.
    std::vector<BYTE> StoredForm();
    BOOL DoSave(LPCSTR path);

    DECLARE_MESSAGE_MAP()

private:
    void UpdateFrameTitles();

    std::string m_strTitle;
    std::string m_strPathName;
    std::vector<CView*> m_views;
    bool m_bModified = false;
};
