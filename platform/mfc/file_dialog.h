// The common file dialog for choosing a file to open or a name to save under.
#pragma once

#include "window.h"

#include <string>

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    // `filter` pairs names and patterns, each ended by '|', the list by "||":
    // "Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*||".
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    // The chosen file's full path, of any length.
    std::string GetPathName() const { return m_path; }
    // The chosen file's name without its folder.
    std::string GetFileTitle() const;

    DWORD m_flags;

private:
    bool m_open;
    std::string m_defaultExtension;
    std::string m_fileName;
    std::string m_filter;
    CWnd* m_pParent;
    std::string m_path;
};
