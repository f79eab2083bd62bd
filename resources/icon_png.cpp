// Writes the application icon, at each of its sizes, as PNG files in an icon theme's
// layout (THEME_DIR/32x32/apps/NAME.png ...), for desktop menus.
#include "icons.h"
#include "toolkit_conversions.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace {

bool SaveIconImage(const IconImage& image, const QString& themeDir, const QString& name)
{
    const QImage picture = ToQImage(image);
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
