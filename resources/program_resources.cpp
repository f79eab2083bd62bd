/*
 * Describes every resource of the program in code: the string table, the main menu and its
 * accelerators, three dialog templates, two icons and the version block. MakeResources runs each
 * builder once and files its result in the ResourceTable map for that kind, keyed by ids from
 * resource.h. ApplicationResources is the file's only entry point and returns one table, built on
 * its first call. The display tests read dialog layouts from that same table to find controls on
 * the screen.
 */
#include "program_resources.h"

#include "icons.h"
#include "resource.h"

namespace {

// Used by Set Compression and Image Information; the About box builds its own style, without
// WS_CAPTION.
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kButton = WS_TABSTOP;
// WS_GROUP starts a group that runs to the next WS_GROUP control, and arrow keys move among auto
// radio buttons only within one group. So High/Medium/Low and None/256/16 Million form two groups,
// and the scroll bar closes the second.
constexpr DWORD kGroupStart = WS_GROUP | WS_TABSTOP;
constexpr DWORD kReadOnlyEdit = ES_READONLY | ES_AUTOHSCROLL;

// Strings under command ids are those commands' prompts. The CAP, NUM and SCRL entries are the
// texts of the lock-key panes in the status bar.
std::map<UINT, std::string> Strings()
{
    return {
        {IDR_MAINFRAME, "Kivo Image Compressor\nUntitled\nVylctr Document\n\n\nVylctr.Document\nVylctr Document"},
        {IDS_COMPRESS_FAILED, "Unable to Compress Image."},
        {IDS_READ_FAILED, "Unable to Read Image File"},
        {ID_EDIT_SETCOMPRESSION, "Set compression settings"},
        {ID_VIEW_FITTOWINDOW, "Fit image to window or actual sze"},
        {ID_VIEW_COMPRESSED, "View compressed or original image"},
        {ID_VIEW_IMAGEINFO, "View image statistics"},
        {ID_HELP_CONTENTS, "Help for Kivo Image Compressor"},
        {AFX_IDS_APP_TITLE, "Kivo Control"},
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {ID_FILE_OPEN, "Open a Windows bitmap file"},
        {ID_APP_ABOUT, "Display program information, version number and copyright"},
        {ID_APP_EXIT, "Quit the application"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
        {ID_FILE_NEW, "Create a new document"},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_NEXT_PANE, "Switch to the next window pane"},
        {ID_PREV_PANE, "Switch back to the previous window pane"},
    };
}

// File, Edit, View and Help, in bar order. The display tests expect exactly four titles and reach
// items through the '&' letters, as Alt+V then F, C or S. The part after '\t' is only a label; the
// key itself comes from MainAccelerators.
MenuTemplate MainMenu()
{
    MenuTemplate menu;
    menu.popups = {
        {"&File", 0, MF_POPUP, {{"&Open...\tCtrl+O", ID_FILE_OPEN}, {"", 0, MF_SEPARATOR}, {"E&xit", ID_APP_EXIT}}},
        {"&Edit", 0, MF_POPUP, {{"&Set Compression...", ID_EDIT_SETCOMPRESSION}}},
        {"&View",
         0,
         MF_POPUP,
         {{"&Image Info...", ID_VIEW_IMAGEINFO},
          {"&Status Bar", ID_VIEW_STATUS_BAR},
          {"&Fit to Window", ID_VIEW_FITTOWINDOW, MF_CHECKED},
          {"&Compressed", ID_VIEW_COMPRESSED, MF_CHECKED}}},
        {"&Help", 0, MF_POPUP, {{"&Contents...", ID_HELP_CONTENTS}, {"&About Kivo Image Compressor...", ID_APP_ABOUT}}},
    };
    return menu;
}

// FVIRTKEY makes the second field a virtual-key code, so 'N' is the N key, not a character. Undo,
// Cut, Copy and Paste each have two bindings. The cast fits the UINT command ids into the entry's
// WORD.
std::vector<AcceleratorEntry> MainAccelerators()
{
    return {
        {FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(ID_FILE_NEW)},
        {FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(ID_FILE_OPEN)},
        {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(ID_FILE_SAVE)},
        {FVIRTKEY | FCONTROL, 'Z', static_cast<WORD>(ID_EDIT_UNDO)},
        {FVIRTKEY | FCONTROL, 'X', static_cast<WORD>(ID_EDIT_CUT)},
        {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(ID_EDIT_COPY)},
        {FVIRTKEY | FCONTROL, 'V', static_cast<WORD>(ID_EDIT_PASTE)},
        {FVIRTKEY | FALT, VK_BACK, static_cast<WORD>(ID_EDIT_UNDO)},
        {FVIRTKEY | FSHIFT, VK_DELETE, static_cast<WORD>(ID_EDIT_CUT)},
        {FVIRTKEY | FCONTROL, VK_INSERT, static_cast<WORD>(ID_EDIT_COPY)},
        {FVIRTKEY | FSHIFT, VK_INSERT, static_cast<WORD>(ID_EDIT_PASTE)},
        {FVIRTKEY, VK_F6, static_cast<WORD>(ID_NEXT_PANE)},
        {FVIRTKEY | FSHIFT, VK_F6, static_cast<WORD>(ID_PREV_PANE)},
    };
}

// Positions and sizes are dialog units, scaled by the base units of the 8-point font named here.
// Unlike the other two dialogs, this one is placed at 34,22.
DialogTemplate AboutBox()
{
    DialogTemplate dialog{
        "About Kivo Image Compressor", 34, 22, 182, 145, WS_POPUP | DS_MODALFRAME, "MS Sans Serif", 8, {}};
    dialog.controls = {
        {IDC_STATIC, ControlKind::Icon, "", 9, 9, 18, 20, 0, IDR_MAINFRAME},
        {IDC_STATIC, ControlKind::CenterText, "Kivo Image Compressor 1.0", 31, 23, 120, 12},
        {IDC_STATIC, ControlKind::CenterText, "Copyright © 2026 Halvern\nAll rights reserved.", 32, 41, 119, 22},
        {IDC_STATIC, ControlKind::CenterText,
         "Imaging portions are based in part\non the work of the Independent JPEG\nGroup; they remain its copyright.",
         16, 74, 150, 30},
        {IDOK, ControlKind::DefPushButton, "OK", 75, 111, 32, 14, kGroupStart},
    };
    return dialog;
}

DialogTemplate SetCompression()
{
    // Preview (IDOK) starts disabled. Close is IDCANCEL, so Escape closes the dialog. Controls are
    // created in list order, which is also their tab order.
    DialogTemplate dialog{"Set Compression", 0, 0, 197, 235, kDialogStyle, "MS Sans Serif", 8, {}};
    // The scroll bar and the read-only IDC_QFACTOR box share row 171. The quality group box is the
    // only group box with an id of its own, IDC_JPEG_SCHEME.
    dialog.controls = {
        {IDC_COMPRESSION_ON, ControlKind::AutoCheckBox, "Compression On", 65, 14, 67, 10, kButton},
        {IDC_HIGH_QUALITY, ControlKind::AutoRadioButton, "High Quality,", 22, 55, 68, 10, kGroupStart},
        {IDC_MEDIUM_QUALITY, ControlKind::AutoRadioButton, "Medium Quality,", 22, 85, 63, 10, kButton},
        {IDC_LOW_QUALITY, ControlKind::AutoRadioButton, "Low Quality,", 22, 114, 60, 10, kButton},
        {IDC_COLOR_NONE, ControlKind::AutoRadioButton, "None", 115, 66, 63, 10, kGroupStart},
        {IDC_COLOR_256, ControlKind::AutoRadioButton, "256 Color", 115, 88, 63, 10, kButton},
        {IDC_COLOR_16M, ControlKind::AutoRadioButton, "16 Million Color", 115, 111, 63, 10, kButton},
        {IDC_QFACTOR_SCROLL, ControlKind::HScrollBar, "", 27, 171, 119, 9, kGroupStart},
        {IDOK, ControlKind::DefPushButton, "Preview", 13, 212, 50, 14, kGroupStart | WS_DISABLED},
        {IDCANCEL, ControlKind::PushButton, "Close", 73, 212, 50, 14, kButton},
        {IDC_JPEG_SCHEME, ControlKind::GroupBox, "JPEG Scheme", 9, 39, 90, 107},
        {IDC_STATIC, ControlKind::GroupBox, "Color Conversion", 109, 47, 76, 92},
        {IDC_STATIC, ControlKind::GroupBox, "Fine Tune JPEG Scheme", 20, 155, 156, 49},
        {IDC_QFACTOR, ControlKind::Edit, "", 153, 171, 19, 12, kReadOnlyEdit},
        {IDC_STATIC, ControlKind::RightText, "Compression", 96, 188, 50, 11},
        {IDC_STATIC, ControlKind::LeftText, "Quality", 27, 188, 34, 11},
        {IDC_STATIC, ControlKind::Icon, "", 21, 7, 18, 20, 0, IDR_MAINFRAME},
        {IDC_STATIC, ControlKind::LeftText, "Low Compression", 22, 68, 65, 10},
        {IDC_STATIC, ControlKind::LeftText, "Medium Compression", 22, 98, 72, 10},
        {IDC_STATIC, ControlKind::LeftText, "High Compression", 22, 128, 70, 10},
        {IDC_HELP_BUTTON, ControlKind::PushButton, "Help", 133, 212, 50, 14, kButton},
        {IDC_STATIC, ControlKind::LeftText, "vs.", 70, 188, 16, 9},
    };
    return dialog;
}

// Four rows, each a right-aligned label from x 3 to 109 and a read-only box from x 115. Each label
// sits one unit below its box, and every box adds WS_TABSTOP.
DialogTemplate ImageInformation()
{
    DialogTemplate dialog{"Image Information", 0, 0, 164, 137, kDialogStyle, "MS Sans Serif", 8, {}};
    dialog.controls = {
        {IDOK, ControlKind::DefPushButton, "OK", 57, 103, 50, 14, kButton},
        {IDC_ORIGINAL_SIZE, ControlKind::Edit, "", 115, 31, 34, 12, kReadOnlyEdit | WS_TABSTOP},
        {IDC_STATIC, ControlKind::RightText, "Original Size:", 3, 32, 106, 11},
        {IDC_COMPRESSED_SIZE, ControlKind::Edit, "", 115, 49, 34, 12, kReadOnlyEdit | WS_TABSTOP},
        {IDC_STATIC, ControlKind::RightText, "Compressed Size:", 3, 50, 106, 11},
        {IDC_PERCENT, ControlKind::Edit, "", 115, 67, 21, 12, kReadOnlyEdit | WS_TABSTOP},
        {IDC_STATIC, ControlKind::RightText, "Compressed Size (Percentage):", 3, 68, 106, 11},
        {IDC_STATIC, ControlKind::Icon, "", 132, 93, 18, 20, 0, IDR_MAINFRAME},
        {IDC_STATIC, ControlKind::RightText, "Original Color Resolution:", 3, 14, 106, 11},
        {IDC_COLORS, ControlKind::Edit, "", 115, 13, 34, 12, kReadOnlyEdit | WS_TABSTOP},
    };
    return dialog;
}

// Both numeric versions and the two version strings read 1.0.0.0. Translation gives the language
// and code page the string block is filed under.
VersionInfo Version()
{
    return {"1.0.0.0",
            "1.0.0.0",
            {{"CompanyName", "Halvern"},
             {"FileDescription", "Kivo Image Compressor"},
             {"FileVersion", "1.0.0.0"},
             {"InternalName", "VYLCtrl"},
             {"LegalCopyright", "Copyright © 2026 Halvern"},
             {"LegalTrademarks", "Kivo"},
             {"OriginalFilename", "VYLCtrl.Exe"},
             {"ProductName", "Kivo Image Compressor"},
             {"ProductVersion", "1.0.0.0"},
             {"Translation", "0409 04E4"}}};
}

// Each kind has its own map, so IDR_MAINFRAME can key a menu, an accelerator table and an icon
// without clashing.
ResourceTable MakeResources()
{
    ResourceTable table;
    table.strings = Strings();
    table.menus[IDR_MAINFRAME] = MainMenu();
    table.accelerators[IDR_MAINFRAME] = MainAccelerators();
    table.dialogs[IDD_ABOUTBOX] = AboutBox();
    table.dialogs[IDD_SETCOMPRESSION] = SetCompression();
    table.dialogs[IDD_IMAGEINFO] = ImageInformation();
    table.icons[IDR_MAINFRAME] = ApplicationIcon();
    table.icons[IDI_SECOND_ICON] = SecondIcon();
    table.version = Version();
    return table;
}

} // namespace

const ResourceTable& ApplicationResources()
{
    // A function-local static is built once, on the first call, even when threads race to it, and
    // it lasts until exit. The returned reference therefore stays valid for the program's whole
    // life.
    static const ResourceTable table = MakeResources();
    return table;
}
