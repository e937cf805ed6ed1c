#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace kit
{

// A picture box: draws an embedded image stretched to fill the box, aspect ratio ignored.
class Picture : public QWidget
{
  public:
    explicit Picture(const QString &resource, QWidget *parent = nullptr);
    QString resource() const { return m_resource; }
    bool isNull() const;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QString m_resource;
    QSvgRenderer *m_svg = nullptr;
    QPixmap m_pixmap;
};

} // namespace kit
