// Resources: the strings, menus, accelerator tables, dialog templates, icons and version
// information a program carries. The program hands its table to the platform once at
// start-up (as resources are linked into an executable); lookups go through it.
#pragma once

#include "win32_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Menu item flags.
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

struct MenuItemTemplate {
    std::string text; // "&Open...\tCtrl+O": '&' marks the mnemonic, a tab the shortcut text
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuItemTemplate> items{}; // of a pop-up
};

struct MenuTemplate {
    std::vector<MenuItemTemplate> popups;
};

// Accelerator flags and the virtual keys the program's tables use.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
inline constexpr WORD VK_BACK = 0x08;
inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_INSERT = 0x2D;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F1 = 0x70;
inline constexpr WORD VK_F6 = 0x75;

struct AcceleratorEntry {
    BYTE flags; // FVIRTKEY with FSHIFT, FCONTROL, FALT
    WORD key;   // virtual key: 'A'..'Z', '0'..'9', VK_*
    WORD command;
};

// Window and control styles used by dialog templates.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;

enum class ControlKind {
    PushButton,
    DefPushButton,
    AutoCheckBox,
    AutoRadioButton,
    GroupBox,
    LeftText,
    RightText,
    CenterText,
    Edit,
    Icon,
    HScrollBar,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string text; // caption; for an icon, unused
    int x, y, cx, cy; // dialog units
    DWORD style = 0;  // WS_GROUP, WS_TABSTOP, WS_DISABLED, WS_BORDER, ES_READONLY
    UINT iconId = 0;  // for ControlKind::Icon
};

struct DialogTemplate {
    std::string caption;
    int x, y, cx, cy; // dialog units, from the owner's client area
    DWORD style;      // WS_CAPTION, WS_SYSMENU, DS_MODALFRAME ...
    std::string fontName;
    int pointSize;
    std::vector<ControlTemplate> controls; // template order is tab order
};

struct IconImage {
    int width;
    int height;
    std::vector<std::uint32_t> argb; // rows top-down, 0xAARRGGBB
};

struct IconResource {
    std::vector<IconImage> images; // one per size
};

struct VersionInfo {
    std::string fileVersion;
    std::string productVersion;
    std::map<std::string, std::string> strings; // "FileDescription", "ProductName", ...
};

struct ResourceTable {
    std::map<UINT, std::string> strings;
    std::map<UINT, MenuTemplate> menus;
    std::map<UINT, std::vector<AcceleratorEntry>> accelerators;
    std::map<UINT, DialogTemplate> dialogs;
    std::map<UINT, IconResource> icons;
    VersionInfo version;
};

// Makes `table` the program's resources; it must outlive every lookup.
void SetResourceTable(const ResourceTable* table);
// The program's resources; an empty table before SetResourceTable.
const ResourceTable& Resources();

// Copies string `id` into `buffer` (at most size - 1 characters and a terminator);
// returns the characters copied, 0 when the string does not exist.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// The whole string, or "" when it does not exist.
std::string LoadResourceString(UINT id);
