// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QWidget>

namespace station
{

// A word or two drawn as large as its box allows: the letters grow with the box, on one line or,
// where that reads larger, two (broken at a blank). The size is found for a sizing text, so that a
// count that goes on ("전송 중 9%", "전송 중 100%") keeps its letters the same size.
class FitText : public QWidget
{
    Q_OBJECT
  public:
    explicit FitText(QWidget *parent = nullptr);

    void setText(const QString &text, const QString &sizing = {});
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    // The letters' largest height, as a share of the box's height (one line).
    void setMaxShare(double share);
    // The letters' largest height in pixels whatever the box; 0: the box alone decides.
    void setMaxPixels(int pixels);
    // The pixel size the text is drawn at now.
    int pixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    struct Fit {
        int pixels = 0;
        int breakAt = -1; // where the text is broken into two lines; -1: one line
    };
    Fit fit(const QString &text) const;
    static QStringList lines(const QString &text, int breakAt);

    QString m_text;
    QString m_sizing;
    QColor m_color;
    double m_maxShare = 0.8;
    int m_maxPixels = 0;
    mutable Fit m_fit;
    mutable bool m_fitValid = false;
};

} // namespace station
