// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace station
{

// The tiles in an even grid: every tile the same size, as many columns as make them largest, the
// grid filling the area. Only the number of tiles and the area's size move it, never a text. With
// no tile it shows what to do first.
class TileGrid : public QWidget
{
    Q_OBJECT
  public:
    explicit TileGrid(QWidget *parent = nullptr);

    // The tiles in order; the grid becomes their parent.
    void setTiles(const QList<QWidget *> &tiles);
    // The text shown while there is no tile (rich text).
    void setGuide(const QString &html);
    QString guide() const;
    // The smallest tile that still reads well.
    static QSize minimumTile(const QFontMetrics &metrics);
    // The size a grid of `count` tiles needs at least.
    static QSize minimumFor(int count, const QFontMetrics &metrics, int width);
    int columns() const { return m_columns; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    static int bestColumns(int count, const QSize &area, const QSize &minimum);
    void place();

    QList<QWidget *> m_tiles;
    QLabel *m_guide;
    int m_columns = 1;
};

} // namespace station
