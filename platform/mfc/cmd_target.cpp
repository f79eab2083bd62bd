/*
 * Supplies the root runtime class and the message-map lookup every command target uses: FindEntry
 * walks a class's map and then its bases' maps, and OnCmdMsg calls the matched entry's handler
 * through the union member its signature names.
 */
#include "cmd_target.h"

// No creator and no base: CObject cannot be created dynamically, and every IsDerivedFrom walk ends
// here.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Follows base pointers from this class; CCmdTarget tested against CObject matches on the
    // second step.
    for (const CRuntimeClass* at = this; at; at = at->m_pBaseClass)
        if (at == base)
            return true;
    return false;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdUI::Enable(BOOL enable)
{
    m_enabled = enable != FALSE;
    m_enableChanged = true;
}

void CCmdUI::SetCheck(int check)
{
    m_check = check;
    m_checkChanged = true;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // Only the end marker and no base map, so FindEntry's walk stops at CCmdTarget.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {.vv = nullptr}}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const
{
    // Derived maps are searched first, so a subclass entry for an id hides its base's; ids match
    // within the inclusive range nID to nLastID.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry)
            if (entry->nMessage == message && entry->nCode == code && id >= entry->nID && id <= entry->nLastID)
                return entry;
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, bool probeOnly)
{
    const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, static_cast<UINT>(code), id);
    if (!entry)
        return FALSE;
    if (probeOnly)
        return TRUE;
    switch (entry->nSig) {
    case AfxSig_vCmdUI: (this->*entry->pfn.vCmdUI)(static_cast<CCmdUI*>(extra)); return TRUE;
    case AfxSig_bId: return (this->*entry->pfn.bId)(id);
    case AfxSig_vv: (this->*entry->pfn.vv)(); return TRUE;
    // Signatures not dispatched here, such as scroll or create handlers, report the command as not
    // handled.
    default: return FALSE;
    }
}
