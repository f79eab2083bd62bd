// Writes the application icon as a PNG file for desktop menus.
#include "icons.h"

#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const IconImage image = ApplicationIcon().images.front();
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            picture.setPixel(x, y, image.argb[static_cast<std::size_t>(y * image.width + x)]);
    return picture.save(argv[1], "PNG") ? 0 : 1;
}
