/*
 * Emulates GDI palettes, bitmaps and device contexts on top of Qt, all held in one process-wide
 * table whose keys are never reused and whose recursive mutex every public function takes. A
 * context records the bitmap and palette it holds, and an object records the context holding it,
 * so a held object cannot be deleted or put into a second memory context. Bitmaps are made by
 * decoding a DIB that lies in a locked global block. BitBlt and StretchBlt copy from the source
 * context's bitmap, either through the caller's QPainter of a paint context or into the image of a
 * target memory context.
 */
#include "gdi.h"

#include "dib_decoder.h"
#include "global_memory.h"
#include "gui_test_hooks.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace {

struct Palette {
    std::vector<PALETTEENTRY> entries;
};

struct Bitmap {
    QImage image;
};

// selectedInto names the context that holds the object, or null; stock objects never record one,
// so they can sit in many contexts and can never be deleted.
struct GdiObject {
    std::variant<Palette, Bitmap> data;
    HDC selectedInto = nullptr;
    bool stock = false;
};

// A paint context draws through a caller's QPainter and reports width and height as its size,
// since it has no image to ask.
struct DeviceContext {
    enum class Kind { Screen, Memory, Paint } kind;
    QPainter* painter = nullptr; // paint contexts only
    int width = 0;               // paint contexts only
    int height = 0;
    HGDIOBJ bitmap = nullptr;
    HPALETTE palette = nullptr;
    int stretchMode = BLACKONWHITE;
};

// One table for objects and contexts. Keys never repeat.
class GdiTable {
public:
    // NextKey increments before returning, so the stock bitmap gets key 0x40010 and the stock
    // palette 0x40020, and no handle is ever 0.
    GdiTable()
    {
        // The stock bitmap holds a null QImage, so SurfaceOf finds no surface in a memory context
        // holding it and blits from or into that context draw nothing.
        m_stockBitmap = AddObject({Bitmap{}, nullptr, true});
        m_stockPalette = AddObject({Palette{}, nullptr, true});
    }

    HGDIOBJ AddObject(GdiObject object)
    {
        const auto key = NextKey();
        m_objects.emplace(key, std::move(object));
        return reinterpret_cast<HGDIOBJ>(key);
    }

    HDC AddContext(DeviceContext context)
    {
        const auto key = NextKey();
        // Only memory contexts hold a bitmap; every context starts with the stock palette, which
        // has no entries.
        context.bitmap = context.kind == DeviceContext::Kind::Memory ? m_stockBitmap : nullptr;
        context.palette = m_stockPalette;
        m_contexts.emplace(key, context);
        return reinterpret_cast<HDC>(key);
    }

    GdiObject* Object(HGDIOBJ handle)
    {
        const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : &it->second;
    }

    DeviceContext* Context(HDC handle)
    {
        const auto it = m_contexts.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_contexts.end() ? nullptr : &it->second;
    }

    bool RemoveObject(HGDIOBJ handle) { return m_objects.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1; }

    void RemoveContext(HDC handle)
    {
        DeviceContext* context = Context(handle);
        if (!context)
            return;
        // A deleted context lets go of what it held.
        for (HGDIOBJ held : {context->bitmap, context->palette})
            if (GdiObject* object = Object(held); object && object->selectedInto == handle)
                object->selectedInto = nullptr;
        m_contexts.erase(reinterpret_cast<std::uintptr_t>(handle));
    }

    // Stock objects are left out, so after one CreatePalette and one CreateCompatibleDC the count
    // is 2.
    std::size_t LiveCount() const
    {
        std::size_t count = m_contexts.size();
        for (const auto& [key, object] : m_objects)
            count += object.stock ? 0 : 1;
        return count;
    }

    std::recursive_mutex& Mutex() { return m_mutex; }

private:
    std::uintptr_t NextKey()
    {
        m_nextKey += 16;
        return m_nextKey;
    }

    // Recursive because SelectObject calls SelectPalette while already holding the lock.
    std::recursive_mutex m_mutex;
    std::unordered_map<std::uintptr_t, GdiObject> m_objects;
    std::unordered_map<std::uintptr_t, DeviceContext> m_contexts;
    std::uintptr_t m_nextKey = 0x40000;
    HGDIOBJ m_stockBitmap = nullptr;
    HGDIOBJ m_stockPalette = nullptr;
};

GdiTable& Table()
{
    static GdiTable table;
    return table;
}

using Guard = std::lock_guard<std::recursive_mutex>;

HWND const kDesktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010));

// The image a memory context draws from or into; null without a real bitmap.
QImage* SurfaceOf(DeviceContext& context)
{
    // Screen and paint contexts have no surface here, so a copy into a screen context draws
    // nothing.
    if (context.kind != DeviceContext::Kind::Memory)
        return nullptr;
    GdiObject* object = Table().Object(context.bitmap);
    auto* bitmap = object ? std::get_if<Bitmap>(&object->data) : nullptr;
    return bitmap && !bitmap->image.isNull() ? &bitmap->image : nullptr;
}

// An empty size for screen contexts and bitmap-less memory contexts makes StretchBlt find nothing
// visible and return early.
QSize DeviceSize(DeviceContext& context)
{
    if (context.kind == DeviceContext::Kind::Paint)
        return {context.width, context.height};
    if (QImage* surface = SurfaceOf(context))
        return surface->size();
    return {};
}

// Draws `patch` with its top-left corner at `at` on the target context.
void DrawPatch(DeviceContext& target, const QPoint& at, const QImage& patch)
{
    if (patch.isNull())
        return;
    // A paint context without a painter falls through to SurfaceOf, which returns null for it, so
    // nothing is drawn.
    if (target.kind == DeviceContext::Kind::Paint && target.painter) {
        target.painter->drawImage(at, patch);
    } else if (QImage* surface = SurfaceOf(target)) {
        // The painter ends at the close of this scope, so the surface holds the patch before
        // DrawPatch returns.
        QPainter painter(surface);
        painter.drawImage(at, patch);
    }
}

// Puts an object into one of a context's slots and returns what the slot held.
HGDIOBJ Replace(HDC dc, HGDIOBJ& slot, HGDIOBJ handle, GdiObject& object)
{
    // The outgoing object is released only if it recorded this context, which stock objects never
    // do.
    HGDIOBJ previous = slot;
    if (GdiObject* old = Table().Object(previous); old && old->selectedInto == dc)
        old->selectedInto = nullptr;
    slot = handle;
    if (!object.stock)
        object.selectedInto = dc;
    return previous;
}

// The two ends of a copy: the target context and the source's bitmap (null when the
// source holds none). Not valid for unknown contexts or raster operations.
struct BlitEnds {
    bool valid = false;
    DeviceContext* to = nullptr;
    QImage* image = nullptr;
};

BlitEnds ResolveBlit(HDC target, HDC source, DWORD rop)
{
    DeviceContext* to = Table().Context(target);
    DeviceContext* from = Table().Context(source);
    // Any raster operation other than SRCCOPY makes both BitBlt and StretchBlt return FALSE.
    if (!to || !from || rop != SRCCOPY)
        return {};
    return {true, to, SurfaceOf(*from)};
}

} // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0)
        return nullptr;
    Guard guard(Table().Mutex());
    Palette created;
    // palNumEntries entries are copied from palPalEntry, so the caller's structure must hold that
    // many.
    created.entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Table().AddObject({std::move(created)});
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    GdiObject* object = Table().Object(palette);
    if (!context || !object || !std::holds_alternative<Palette>(object->data))
        return nullptr;
    return Replace(dc, context->palette, palette, *object);
}

UINT RealizePalette(HDC dc)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    if (!context)
        return GDI_ERROR;
    GdiObject* object = Table().Object(context->palette);
    // The context's palette slot is only filled by SelectPalette, which accepts palettes alone,
    // and by the stock palette, so it always holds a Palette; the stock one yields 0.
    return object ? static_cast<UINT>(std::get<Palette>(object->data).entries.size()) : 0;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO*,
                       UINT usage)
{
    Guard guard(Table().Mutex());
    if (!Table().Context(dc) || !header || init != CBM_INIT || !bits || usage != DIB_RGB_COLORS)
        return nullptr;
    const auto* start = reinterpret_cast<const BYTE*>(header);
    const auto* pixels = static_cast<const BYTE*>(bits);
    // The header must lie in a locked global block, whose end bounds both the header and the
    // pixels; bits must start between the header and that end.
    const BYTE* end = GlobalLockedBlockEnd(start);
    if (!end || pixels < start || pixels > end)
        return nullptr;
    DibFormat format;
    DibRowReader rows;
    // A stated pixel offset of 0 lies below any colour table, so ReadDibFormat places the pixel
    // offset at the table's end; the rows themselves are read from bits, and an index the table
    // lacks becomes black.
    if (ReadDibFormat(start, static_cast<std::size_t>(end - start), 0, format) != DibError::None ||
        rows.Open(format, pixels, static_cast<std::size_t>(end - pixels), DibRowReader::InvalidIndex::Black) !=
            DibError::None)
        return nullptr;
    QImage image(format.width, format.height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    // ConvertRow numbers rows from the top, matching QImage scanline order whatever the DIB's
    // stored order; on a little-endian machine Bgrx32 bytes form RGB32 pixels.
    for (int y = 0; y < format.height; ++y)
        rows.ConvertRow(y, PixelLayout::Bgrx32, image.scanLine(y));
    return Table().AddObject({Bitmap{std::move(image)}});
}

HDC CreateCompatibleDC(HDC dc)
{
    Guard guard(Table().Mutex());
    // A null dc is allowed; only an unknown non-null one is refused.
    if (dc && !Table().Context(dc))
        return nullptr;
    return Table().AddContext({DeviceContext::Kind::Memory});
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    GdiObject* object = Table().Object(handle);
    if (!context || !object)
        return nullptr;
    if (std::holds_alternative<Palette>(object->data))
        return SelectPalette(dc, handle, FALSE);
    // Bitmaps go only into memory contexts, and a bitmap held by another context is refused;
    // reselecting it into the same context is allowed.
    if (context->kind != DeviceContext::Kind::Memory || (object->selectedInto && object->selectedInto != dc))
        return nullptr;
    return Replace(dc, context->bitmap, handle, *object);
}

BOOL DeleteObject(HGDIOBJ handle)
{
    Guard guard(Table().Mutex());
    GdiObject* object = Table().Object(handle);
    // A held object must be replaced in its context, or the context deleted, before it can be
    // deleted.
    if (!object || object->stock || object->selectedInto)
        return FALSE;
    return Table().RemoveObject(handle) ? TRUE : FALSE;
}

BOOL DeleteDC(HDC dc)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    // Screen contexts end through ReleaseDC and paint contexts through DeletePaintDC, not here.
    if (!context || context->kind != DeviceContext::Kind::Memory)
        return FALSE;
    Table().RemoveContext(dc);
    return TRUE;
}

HWND GetDesktopWindow()
{
    return kDesktop;
}

HDC GetDC(HWND window)
{
    // Each call makes a new screen context, which must be given back with ReleaseDC.
    if (window && window != kDesktop)
        return nullptr;
    Guard guard(Table().Mutex());
    return Table().AddContext({DeviceContext::Kind::Screen});
}

int ReleaseDC(HWND, HDC dc)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    if (!context || context->kind != DeviceContext::Kind::Screen)
        return 0;
    Table().RemoveContext(dc);
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    Guard guard(Table().Mutex());
    if (!Table().Context(dc))
        return 0;
    // Without a GUI application there is no screen, so both resolutions read 0.
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    switch (index) {
    case HORZRES: return screen ? screen->geometry().width() : 0;
    case VERTRES: return screen ? screen->geometry().height() : 0;
    case BITSPIXEL: return 32;
    default: return 0;
    }
}

int SetStretchBltMode(HDC dc, int mode)
{
    Guard guard(Table().Mutex());
    DeviceContext* context = Table().Context(dc);
    if (!context)
        return 0;
    const int previous = context->stretchMode;
    context->stretchMode = mode;
    return previous;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    Guard guard(Table().Mutex());
    const BlitEnds ends = ResolveBlit(target, source, rop);
    if (!ends.valid)
        return FALSE;
    QImage* image = ends.image;
    if (!image || width <= 0 || height <= 0)
        return TRUE;
    const QRect wanted(sourceX, sourceY, width, height);
    const QRect available = wanted.intersected(image->rect());
    if (available.isEmpty())
        return TRUE;
    // Example: a 100-pixel-wide source, sourceX -10 and width 30 leave source columns 0 to 19,
    // drawn starting at x + 10.
    DrawPatch(*ends.to, QPoint(x + available.x() - sourceX, y + available.y() - sourceY), image->copy(available));
    return TRUE;
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop)
{
    Guard guard(Table().Mutex());
    const BlitEnds ends = ResolveBlit(target, source, rop);
    if (!ends.valid)
        return FALSE;
    QImage* image = ends.image;
    DeviceContext* to = ends.to;
    if (!image || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return TRUE;
    // Only the part of the destination that the device has is computed.
    const QRect visible = QRect(x, y, width, height).intersected(QRect(QPoint(0, 0), DeviceSize(*to)));
    if (visible.isEmpty())
        return TRUE;
    // The patch starts transparent, so destination pixels whose source lies outside the image keep
    // what they had.
    QImage patch(visible.size(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    for (int py = 0; py < visible.height(); ++py) {
        const std::int64_t dy = visible.y() + py - y;
        // Nearest sample by integer division in 64 bits, so dy × sourceHeight cannot overflow;
        // with height 200 and sourceHeight 100, row dy 7 reads source row 3.
        const std::int64_t sy = sourceY + dy * sourceHeight / height;
        if (sy < 0 || sy >= image->height())
            continue;
        const auto* in = reinterpret_cast<const QRgb*>(image->constScanLine(static_cast<int>(sy)));
        auto* out = reinterpret_cast<QRgb*>(patch.scanLine(py));
        for (int px = 0; px < visible.width(); ++px) {
            const std::int64_t dx = visible.x() + px - x;
            const std::int64_t sx = sourceX + dx * sourceWidth / width;
            if (sx >= 0 && sx < image->width())
                out[px] = in[sx] | 0xFF000000u;
        }
    }
    DrawPatch(*to, visible.topLeft(), patch);
    return TRUE;
}

HDC CreatePaintDC(QPainter* painter, int width, int height)
{
    Guard guard(Table().Mutex());
    DeviceContext context{DeviceContext::Kind::Paint};
    // The context keeps only the pointer, so the painter must outlive it and DeletePaintDC must
    // come first.
    context.painter = painter;
    context.width = width;
    context.height = height;
    return Table().AddContext(context);
}

void DeletePaintDC(HDC dc)
{
    Guard guard(Table().Mutex());
    // Contexts of other kinds are left alone.
    if (DeviceContext* context = Table().Context(dc); context && context->kind == DeviceContext::Kind::Paint)
        Table().RemoveContext(dc);
}

std::size_t GdiLiveObjectCount()
{
    Guard guard(Table().Mutex());
    return Table().LiveCount();
}

const QImage* BitmapImage(HBITMAP handle)
{
    Guard guard(Table().Mutex());
    GdiObject* object = Table().Object(handle);
    auto* bitmap = object ? std::get_if<Bitmap>(&object->data) : nullptr;
    // Element addresses in the table survive later insertions, so the pointer stays usable until
    // DeleteObject removes the bitmap.
    return bitmap ? &bitmap->image : nullptr;
}
