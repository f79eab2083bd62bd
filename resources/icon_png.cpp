// Writes the application icon, at each of its sizes, as PNG files in an icon theme's
// layout (THEME_DIR/32x32/apps/NAME.png ...), for desktop menus.
#include "icons.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace {

bool SaveIconImage(const IconImage& image, const QString& themeDir, const QString& name)
{
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            picture.setPixel(x, y, image.argb[static_cast<std::size_t>(y * image.width + x)]);
    const QString folder = QString("%1/%2x%3/apps").arg(themeDir).arg(image.width).arg(image.height);
    return QDir().mkpath(folder) && picture.save(folder + "/" + name + ".png", "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    for (const IconImage& image : ApplicationIcon().images)
        if (!SaveIconImage(image, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
            return 1;
    return 0;
}
