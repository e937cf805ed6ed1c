#include "picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kit
{

Picture::Picture(const QString &resource, QWidget *parent) : QWidget(parent), m_resource(resource)
{
    if (resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        m_svg = new QSvgRenderer(resource, this);
        m_svg->setAspectRatioMode(Qt::IgnoreAspectRatio);
    } else {
        m_pixmap.load(resource);
    }
}

bool Picture::isNull() const
{
    return m_svg ? !m_svg->isValid() : m_pixmap.isNull();
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_svg && m_svg->isValid())
        m_svg->render(&p, QRectF(rect()));
    else if (!m_pixmap.isNull())
        p.drawPixmap(rect(), m_pixmap);
}

} // namespace kit
