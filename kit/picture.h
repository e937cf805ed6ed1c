// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace kit
{

// A picture box: draws an embedded image stretched to fill the box, aspect ratio ignored.
// Builds without Qt SVG (Windows) carry each SVG picture as PNG renderings at the box's size and at
// twice that ("name.png", "name@2x.png" beside the name the windows ask for); the box picks the
// one that suits the screen.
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
    QPixmap m_pixmap2x;
};

// A window icon from the embedded artwork, by the SVG's resource name. Without Qt SVG the icon is
// made of PNG renderings ("name-16.png", "name-32.png", ...).
QIcon artworkIcon(const QString &resource);

} // namespace kit
