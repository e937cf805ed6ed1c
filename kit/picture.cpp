// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/picture.h"

#include <QFile>
#include <QPainter>
#ifdef TQM_HAVE_SVG
#include <QSvgRenderer>
#endif

namespace kit
{

namespace
{
// The test ignores case, so "Logo.SVG" counts too. The result picks both the renderer path and the
// PNG names that replace an SVG.
bool isSvg(const QString &resource)
{
    return resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}
// Cuts at the last dot: ":/art/map.svg" gives ":/art/map". A name with no dot gives -1, and
// left(-1) returns the whole name.
QString withoutSuffix(const QString &resource)
{
    return resource.left(resource.lastIndexOf(QLatin1Char('.')));
}
} // namespace

Picture::Picture(const QString &resource, QWidget *parent) : QWidget(parent), m_resource(resource)
{
#ifdef TQM_HAVE_SVG
    if (isSvg(resource)) {
        // The renderer is a child of the box, so it goes with it. Ignoring the aspect ratio
        // stretches the drawing over the whole box, as the PNG path does.
        m_svg = new QSvgRenderer(resource, this);
        m_svg->setAspectRatioMode(Qt::IgnoreAspectRatio);
        // On this path both pixmaps stay null; isNull and paintEvent look at m_svg first.
        return;
    }
#endif
    if (isSvg(resource)) {
        m_pixmap.load(withoutSuffix(resource) + QLatin1String(".png"));
        m_pixmap2x.load(withoutSuffix(resource) + QLatin1String("@2x.png"));
    } else {
        m_pixmap.load(resource);
    }
}

bool Picture::isNull() const
{
#ifdef TQM_HAVE_SVG
    if (m_svg)
        return !m_svg->isValid();
#endif
    return m_pixmap.isNull();
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
#ifdef TQM_HAVE_SVG
    if (m_svg) {
        if (m_svg->isValid())
            m_svg->render(&p, QRectF(rect()));
        return;
    }
#endif
    // The @2x picture is used only on a screen scaled above 1 and only when it loaded; otherwise
    // the 1x one is stretched.
    const bool hiDpi = devicePixelRatioF() > 1.0 && !m_pixmap2x.isNull();
    const QPixmap &pixmap = hiDpi ? m_pixmap2x : m_pixmap;
    if (!pixmap.isNull())
        p.drawPixmap(rect(), pixmap);
}

QIcon artworkIcon(const QString &resource)
{
#ifdef TQM_HAVE_SVG
    return QIcon(resource);
#else
    if (!isSvg(resource))
        return QIcon(resource);
    QIcon icon;
    const QString base = withoutSuffix(resource);
    // Each size is tried by name: base ":/art/app" and size 32 give ":/art/app-32.png". Missing
    // sizes are skipped, so with none present the icon is empty.
    for (int size : {16, 24, 32, 48, 64, 96}) {
        const QString file = QStringLiteral("%1-%2.png").arg(base).arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
#endif
}

} // namespace kit
