/*
 * Draws the sweep's SSIM against compressed size on an 800 by 500 canvas, saved as a PNG image or
 * as an SVG, inside the module loaded for plots. PlotPainter works out both axis ranges once, from
 * every point with an SSIM, the current setting included. Each point is then mapped into the fixed
 * frame, with one polyline and legend entry for each scheme that has points and a ring at the
 * current setting. The entry point starts a screenless GUI application when none exists and
 * silences Qt's messages while it runs.
 */
#include "plot.h"
#include "plot_module.h"

#include "schemes.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 500;
const QRect kArea(80, 30, 520, 400); // the curves' frame; the legend sits to its right

struct Scale {
    double low;
    double high;
};

// The range of the values, widened a little so no point sits on the frame, but not past
// what the values can be.
Scale ScaleOf(const std::vector<double>& values, double floor, double ceiling)
{
    // Callers here never pass an empty list, so both elements can be dereferenced; the 1e-6 floor
    // on the margin keeps a single value's range from having zero width. E.g. SSIMs from 0.90 to
    // 0.98 give 0.896 to 0.984, while 0.97 to 1.0 stops at the ceiling 1.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double margin = std::max((*high - *low) * 0.05, 1e-6);
    return {std::max(*low - margin, floor), std::min(*high + margin, ceiling)};
}

const char* SchemeLabel(LONG scheme)
{
    // Any scheme other than 10, 23 and 21 is labelled as 20, matching SchemeColor's default.
    switch (scheme) {
    case 10: return "10 high quality";
    case 23: return "23 medium quality";
    case 21: return "21 low quality";
    default: return "20 progressive";
    }
}

class PlotPainter {
public:
    PlotPainter(const std::vector<Measurement>& sweep, const std::optional<Measurement>& current)
        : m_sweep(sweep), m_current(current)
    {
        // Sizes are in KB (bytes / 1024) and bounded below by 0; SSIM is bounded to -1 and 1.
        std::vector<double> sizes, ssims;
        for (const Measurement& m : Points()) {
            sizes.push_back(m.compressedSize / 1024.0);
            ssims.push_back(m.ssim.value_or(0));
        }
        m_x = ScaleOf(sizes, 0, HUGE_VAL);
        m_y = ScaleOf(ssims, -1, 1);
    }

    void Draw(QPainter& painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        DrawAxes(painter);
        int legendRow = 0;
        // Points are joined in the order the sweep lists them; legend rows, 22 pixels apart, go
        // only to schemes that have points.
        for (LONG scheme : kSchemes) {
            QPolygonF curve;
            for (const Measurement& m : m_sweep)
                if (m.settings.format == scheme && m.ssim)
                    curve << At(m);
            if (curve.isEmpty())
                continue;
            painter.setPen(QPen(QColor(SchemeColor(scheme)), 2));
            painter.drawPolyline(curve);
            const int y = kArea.top() + 10 + 22 * legendRow++;
            painter.fillRect(QRect(kArea.right() + 20, y - 1, 25, 3), QColor(SchemeColor(scheme)));
            painter.setPen(Qt::black);
            painter.drawText(kArea.right() + 52, y + 5, SchemeLabel(scheme));
        }
        // The current setting is ringed only when it has an SSIM, which also makes it one of the
        // points the axes were scaled to.
        if (m_current && m_current->ssim) {
            const QPointF point = At(*m_current);
            painter.setPen(QPen(Qt::black, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(point, 6, 6);
            painter.drawText(point + QPointF(9, -9), QString("current: scheme %1, qfactor %2")
                                                         .arg(m_current->settings.format)
                                                         .arg(m_current->settings.qFactor));
        }
    }

private:
    std::vector<Measurement> Points() const
    {
        // With no point carrying an SSIM, one default Measurement (size 0, SSIM 0) is added, so
        // ScaleOf always gets a value.
        std::vector<Measurement> points;
        std::copy_if(m_sweep.begin(), m_sweep.end(), std::back_inserter(points), [](const auto& m) { return m.ssim; });
        if (m_current && m_current->ssim)
            points.push_back(*m_current);
        if (points.empty())
            points.push_back(Measurement{});
        return points;
    }

    QPointF At(const Measurement& m) const
    {
        // A linear map into the frame, with y flipped because screen y grows downward; e.g. with x
        // from 0 to 200 KB, 50 KB lands at 80 + 0.25 * 520 = 210.
        const double x = (m.compressedSize / 1024.0 - m_x.low) / (m_x.high - m_x.low);
        const double y = (m.ssim.value_or(0) - m_y.low) / (m_y.high - m_y.low);
        return {kArea.left() + x * kArea.width(), kArea.bottom() - y * kArea.height()};
    }

    void DrawAxes(QPainter& painter) const
    {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(kArea);
        constexpr int kTicks = 5;
        // Six ticks at fifths of each axis, sizes labelled to one decimal and SSIM to three.
        for (int i = 0; i <= kTicks; ++i) {
            const double fraction = static_cast<double>(i) / kTicks;
            const int x = kArea.left() + static_cast<int>(fraction * kArea.width());
            const int y = kArea.bottom() - static_cast<int>(fraction * kArea.height());
            painter.drawLine(x, kArea.bottom(), x, kArea.bottom() + 5);
            painter.drawLine(kArea.left() - 5, y, kArea.left(), y);
            painter.drawText(QRect(x - 40, kArea.bottom() + 8, 80, 16), Qt::AlignCenter,
                             QString::number(m_x.low + fraction * (m_x.high - m_x.low), 'f', 1));
            painter.drawText(QRect(kArea.left() - 75, y - 8, 66, 16), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(m_y.low + fraction * (m_y.high - m_y.low), 'f', 3));
        }
        painter.drawText(QRect(kArea.left(), kArea.bottom() + 28, kArea.width(), 20), Qt::AlignCenter,
                         "compressed size (KB)");
        // restore undoes the translation and rotation, so later drawing is upright again.
        painter.save();
        painter.translate(18, kArea.center().y());
        painter.rotate(-90);
        painter.drawText(QRect(-100, -10, 200, 20), Qt::AlignCenter, "SSIM");
        painter.restore();
    }

    // Held by reference, so a PlotPainter must not outlive the sweep and current setting it was
    // built from.
    const std::vector<Measurement>& m_sweep;
    const std::optional<Measurement>& m_current;
    Scale m_x{};
    Scale m_y{};
};

// Passes Qt's own notices (a missing runtime folder and the like) by while it lives:
// standard error carries only the tool's one-line errors.
class QuietQt {
public:
    // Installs a handler that drops every message and keeps the one it replaced, to put back on
    // destruction.
    QuietQt() : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietQt() { qInstallMessageHandler(m_previous); }
    QuietQt(const QuietQt&) = delete;
    QuietQt& operator=(const QuietQt&) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace

extern "C" KIVO_PLOT_EXPORT bool KivoDrawPlot(const std::string& path, const std::vector<Measurement>& sweep,
                                              const std::optional<Measurement>& current)
{
    const QuietQt quiet;
    // Text needs the fonts of a GUI application; a terminal tool has none of its own, so
    // one without a screen serves for the drawing.
    std::unique_ptr<QGuiApplication> application;
    int argc = 3;
    char name[] = "kivo-preview";
    // "-platform offscreen" lets the application start without a display.
    char option[] = "-platform";
    char platform[] = "offscreen";
    char* argv[] = {name, option, platform, nullptr};
    // An existing instance is used as it is, so a host's own application is left alone.
    if (!QGuiApplication::instance())
        application = std::make_unique<QGuiApplication>(argc, argv);

    const PlotPainter plot(sweep, current);
    const QString file = QString::fromStdString(path);
    // The extension picks the format: .png in any case as pixels, anything else as SVG.
    if (file.endsWith(".png", Qt::CaseInsensitive)) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        plot.Draw(painter);
        // The painter must end before saving, so that every stroke is in the image.
        painter.end();
        return image.save(file, "PNG");
    }
    // QSvgGenerator cannot tell that its file failed, so the SVG is made in memory first.
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(kWidth, kHeight));
    generator.setViewBox(QRect(0, 0, kWidth, kHeight));
    generator.setTitle("kivo-preview sweep");
    QPainter painter(&generator);
    plot.Draw(painter);
    painter.end();
    QFile out(file);
    // Success needs the open, the whole buffer written and the flush.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(svg.data()) == svg.data().size() &&
           out.flush();
}
