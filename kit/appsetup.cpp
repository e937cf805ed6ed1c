// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/appsetup.h"

#include "base/translations.h"
#include "kit/accessible.h"
#include "kit/geometry.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>

namespace kit
{

namespace
{

// The windows name fonts of the desktop they were drawn on. Where a face is missing (a Linux
// desktop, a Windows without the Korean fonts) a Hangul-capable one stands in, so that no text
// shows as boxes.
void installFontSubstitutes()
{
#ifdef Q_OS_WIN
    // A Korean Windows has 굴림 and 굴림체; every Windows since Vista has Malgun Gothic; Wine sees
    // the Nanum fonts of its host.
    const QStringList gulim{QStringLiteral("Gulim"), QStringLiteral("Malgun Gothic"), QStringLiteral("Dotum"),
                            QStringLiteral("NanumGothic")};
    const QStringList gulimChe{QStringLiteral("GulimChe"), QStringLiteral("DotumChe"),
                               QStringLiteral("Malgun Gothic"), QStringLiteral("NanumGothicCoding")};
    QFont::insertSubstitutions(QStringLiteral("굴림"), gulim);
    QFont::insertSubstitutions(QStringLiteral("Gulim"), gulim.mid(1));
    QFont::insertSubstitutions(QStringLiteral("굴림체"), gulimChe);
    QFont::insertSubstitutions(QStringLiteral("GulimChe"), gulimChe.mid(1));
    // A Windows that has MS Sans Serif shows it; where it is missing (Wine has none) Windows' own
    // TrueType counterpart, Wine's stand-in for it, or the host's sans faces, rather than the
    // serif face Qt would fall back to.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
#else
    QFont::insertSubstitutions(QStringLiteral("굴림"),
                               {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    QFont::insertSubstitutions(QStringLiteral("Gulim"), {QStringLiteral("NanumGothic")});
    QFont::insertSubstitutions(QStringLiteral("굴림체"),
                               {QStringLiteral("NanumGothicCoding"), QStringLiteral("NanumGothic")});
    QFont::insertSubstitutions(QStringLiteral("GulimChe"), {QStringLiteral("NanumGothicCoding")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
#endif
}

} // namespace

void setupApplication(QApplication &app)
{
    installFontSubstitutes();
    base::installQtTranslations(app);
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    installAccessibleRoles();
    QApplication::setFont(designFont(QStringLiteral("굴림"), 9));
    QApplication::setApplicationName(QStringLiteral("tqm5150-upgrade"));
    QApplication::setQuitOnLastWindowClosed(true);
}

} // namespace kit
