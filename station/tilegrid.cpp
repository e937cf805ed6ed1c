// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/tilegrid.h"

#include <QLabel>
#include <cmath>

namespace station
{

namespace
{
constexpr int kGap = 8;
constexpr double kTileAspect = 1.25; // width to height, the shape a tile reads best in
} // namespace

TileGrid::TileGrid(QWidget *parent) : QWidget(parent), m_guide(new QLabel(this))
{
    m_guide->setWordWrap(true);
    m_guide->setAlignment(Qt::AlignCenter);
    m_guide->setTextFormat(Qt::RichText);
    m_guide->setAccessibleName(QStringLiteral("처음 할 일: 맵 열기, 포트 선택, 시작"));
    QFont f = m_guide->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_guide->setFont(f);
}

QSize TileGrid::minimumTile(const QFontMetrics &m)
{
    // Title, headline, number, bar, two lines of reason, two of advice, the tally and the buttons.
    return {m.averageCharWidth() * 40, m.lineSpacing() * 16};
}

int TileGrid::bestColumns(int count, const QSize &area, const QSize &minimum)
{
    if (count <= 1)
        return 1;
    int best = 1;
    double bestScale = -1;
    for (int c = 1; c <= count; ++c) {
        const int rows = (count + c - 1) / c;
        const double w = double(area.width() - kGap * (c - 1)) / c;
        const double h = double(area.height() - kGap * (rows - 1)) / rows;
        if (c > 1 && w < minimum.width())
            break; // narrower than a tile can be: fewer columns, and the grid scrolls
        // How large a tile of the preferred shape fits in its cell.
        const double scale = std::min(w / kTileAspect, h);
        if (scale > bestScale * 1.0001) {
            bestScale = scale;
            best = c;
        }
    }
    return best;
}

QSize TileGrid::minimumFor(int count, const QFontMetrics &metrics, int width)
{
    const QSize tile = minimumTile(metrics);
    if (count == 0)
        return {tile.width(), tile.height()};
    const int columns = std::max(1, std::min(count, (width + kGap) / (tile.width() + kGap)));
    const int rows = (count + columns - 1) / columns;
    return {columns * tile.width() + (columns - 1) * kGap, rows * tile.height() + (rows - 1) * kGap};
}

void TileGrid::setTiles(const QList<QWidget *> &tiles)
{
    m_tiles = tiles;
    for (QWidget *t : tiles) {
        if (t->parentWidget() != this)
            t->setParent(this);
        t->show();
    }
    m_guide->setVisible(tiles.isEmpty());
    updateGeometry();
    place();
}

void TileGrid::setGuide(const QString &html)
{
    m_guide->setText(html);
}

QString TileGrid::guide() const
{
    return m_guide->text();
}

QSize TileGrid::sizeHint() const
{
    return minimumSizeHint();
}

QSize TileGrid::minimumSizeHint() const
{
    if (m_tiles.isEmpty())
        return m_guide->minimumSizeHint();
    // The rows the columns chosen for the current width need: beyond the area, the grid scrolls.
    const QSize tile = minimumTile(fontMetrics());
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    return {tile.width(), rows * tile.height() + (rows - 1) * kGap};
}

void TileGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void TileGrid::place()
{
    m_guide->setGeometry(rect().adjusted(20, 20, -20, -20));
    if (m_tiles.isEmpty())
        return;
    const QSize minimum = minimumTile(fontMetrics());
    const int count = int(m_tiles.size());
    // The area the grid may fill: the viewport it scrolls in, where there is one.
    QSize area = size();
    if (parentWidget())
        area.setHeight(std::max(parentWidget()->height(), minimum.height()));
    const int columns = bestColumns(count, area, minimum);
    const int rows = (count + columns - 1) / columns;
    const int w = std::max(minimum.width(), (width() - kGap * (columns - 1)) / columns);
    const int h = std::max(minimum.height(), (area.height() - kGap * (rows - 1)) / rows);
    if (columns != m_columns) {
        m_columns = columns;
        updateGeometry();
    }
    for (int i = 0; i < count; ++i)
        m_tiles[i]->setGeometry((i % columns) * (w + kGap), (i / columns) * (h + kGap), w, h);
}

} // namespace station
