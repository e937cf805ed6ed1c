// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Renders an SVG picture to a PNG of a given size, or to a Windows icon of several sizes.
//
//   tqm-render-artwork png IN.svg OUT.png WIDTH HEIGHT
//   tqm-render-artwork ico IN.svg OUT.ico SIZE...
//
// Pictures are stretched to the size, as the picture boxes draw them.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace
{

QImage render(QSvgRenderer &svg, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
    svg.render(&p, QRectF(0, 0, width, height));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray &out, quint16 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 2);
}
void put32(QByteArray &out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
}

// One icon image in the classic form every Windows version reads: a 32-bit bottom-up DIB with
// its height doubled, followed by the (unused, all-opaque) AND mask.
QByteArray dibEntry(const QImage &image)
{
    const int w = image.width(), h = image.height();
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(w));
    put32(out, quint32(2 * h));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            put32(out, line[x]); // ARGB32 in little endian is B, G, R, A
    }
    const int maskStride = ((w + 31) / 32) * 4;
    out.append(QByteArray(maskStride * h, '\0'));
    return out;
}

bool writeIcon(QSvgRenderer &svg, const QList<int> &sizes, const QString &path)
{
    QList<QByteArray> images;
    for (int size : sizes) {
        const QImage image = render(svg, size, size);
        if (size >= 256) {
            // Large sizes as PNG, which Windows reads since Vista and which keeps the file small.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            images.append(png);
        } else {
            images.append(dibEntry(image));
        }
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        out.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        out.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit();
}

int usage()
{
    std::fprintf(stderr, "usage: tqm-render-artwork png IN.svg OUT.png WIDTH HEIGHT\n"
                         "       tqm-render-artwork ico IN.svg OUT.ico SIZE...\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Rendering needs no window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return usage();
    QSvgRenderer svg(args[2]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "tqm-render-artwork: cannot read %s\n", qPrintable(args[2]));
        return 1;
    }
    QList<int> numbers;
    for (int i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int n = args[i].toInt(&ok);
        if (!ok || n < 1 || n > 1024)
            return usage();
        numbers.append(n);
    }
    bool written = false;
    if (args[1] == QLatin1String("png") && numbers.size() == 2)
        written = render(svg, numbers[0], numbers[1]).save(args[3], "PNG");
    else if (args[1] == QLatin1String("ico"))
        written = writeIcon(svg, numbers, args[3]);
    else
        return usage();
    if (!written) {
        std::fprintf(stderr, "tqm-render-artwork: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
