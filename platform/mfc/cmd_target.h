// The framework's base: runtime classes for dynamic creation, and command targets with
// static message maps that bind command ids and window messages to member handlers.
#pragma once

#include "win32.h"

class CObject;
class CCmdTarget;
class CCmdUI;
class CScrollBar;
struct CREATESTRUCT;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF: not serialised
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class; null for classes that cannot be created dynamically.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* runtimeClass) const;
    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                                 \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, \
                                                         create, RUNTIME_CLASS(base_class_name)};                   \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                                        \
    {                                                                                                               \
        return RUNTIME_CLASS(class_name);                                                                           \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject* class_name::CreateObject()                  \
    {                                                    \
        return new class_name;                           \
    }                                                    \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

// The framework's own notification codes for command handlers.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// How a message-map entry's handler is called.
enum AfxSig {
    AfxSig_end = 0,
    AfxSig_vv,        // void ()
    AfxSig_bv,        // BOOL () for commands that may pass on: not handled when FALSE
    AfxSig_vCmdUI,    // void (CCmdUI*)
    AfxSig_vwwScroll, // void (UINT code, UINT position, CScrollBar*)
    AfxSig_iCreate,   // int (CREATESTRUCT*)
    AfxSig_bId,       // BOOL (UINT id)
};

// The handler of an entry, read through the member its signature names.
union AfxHandler {
    void (CCmdTarget::*vv)();
    BOOL (CCmdTarget::*bId)(UINT);
    void (CCmdTarget::*vCmdUI)(CCmdUI*);
    void (CCmdTarget::*vwwScroll)(UINT, UINT, CScrollBar*);
    int (CCmdTarget::*iCreate)(CREATESTRUCT*);
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AfxSig nSig;
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
    const AFX_MSGMAP* theClass::GetMessageMap() const \
    {                                                 \
        return GetThisMessageMap();                   \
    }                                                 \
    const AFX_MSGMAP* theClass::GetThisMessageMap()   \
    {                                                 \
        using ThisClass [[maybe_unused]] = theClass;  \
        using TheBaseClass = baseClass;               \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                             \
    {                                                                                 \
        0, 0, 0, 0, AfxSig_end,                                                       \
        {                                                                             \
            .vv = nullptr                                                             \
        }                                                                             \
    }                                                                                 \
    }                                                                                 \
    ;                                                                                 \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &messageMap;                                                               \
    }

#define AFX_HANDLER(member, type, fn)               \
    {                                               \
        .member = static_cast<type>(&ThisClass::fn) \
    }

#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, (id), (id), AfxSig_vv, AFX_HANDLER(vv, void(CCmdTarget::*)(), fn)},
#define ON_COMMAND_EX(id, fn) \
    {WM_COMMAND, CN_COMMAND, (id), (id), AfxSig_bId, AFX_HANDLER(bId, BOOL(CCmdTarget::*)(UINT), fn)},
#define ON_BN_CLICKED(id, fn) \
    {WM_COMMAND, BN_CLICKED, (id), (id), AfxSig_vv, AFX_HANDLER(vv, void(CCmdTarget::*)(), fn)},
#define ON_UPDATE_COMMAND_UI(id, fn)                         \
    {WM_COMMAND,    static_cast<UINT>(CN_UPDATE_COMMAND_UI), \
     (id),          (id),                                    \
     AfxSig_vCmdUI, AFX_HANDLER(vCmdUI, void(CCmdTarget::*)(CCmdUI*), fn)},
#define ON_WM_HSCROLL() \
    {WM_HSCROLL,        \
     0,                 \
     0,                 \
     0,                 \
     AfxSig_vwwScroll,  \
     AFX_HANDLER(vwwScroll, void(CCmdTarget::*)(UINT, UINT, CScrollBar*), OnHScroll)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_vv, AFX_HANDLER(vv, void(CCmdTarget::*)(), OnClose)},
#define ON_WM_CREATE() \
    {WM_CREATE, 0, 0, 0, AfxSig_iCreate, AFX_HANDLER(iCreate, int(CCmdTarget::*)(CREATESTRUCT*), OnCreate)},

// The state of one menu item while its update handler runs.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL enable = TRUE);
    virtual void SetCheck(int check = 1);

    UINT m_nID;
    bool m_enabled = true;
    bool m_enableChanged = false;
    int m_check = 0;
    bool m_checkChanged = false;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of command `id` (code CN_COMMAND or a control notification) or its
    // update handler (CN_UPDATE_COMMAND_UI, with the CCmdUI as `extra`). FALSE when this
    // target has none; `probeOnly` asks without running anything.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, bool probeOnly = false);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The first entry along this class's map and its bases' maps.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};
