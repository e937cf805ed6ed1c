#include "appsetup.h"

#include "geometry.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kit
{

namespace
{

// The windows name fonts of the desktop they were drawn on; map them to fonts shipped here.
void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("굴림"),
                               {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    QFont::insertSubstitutions(QStringLiteral("Gulim"), {QStringLiteral("NanumGothic")});
    QFont::insertSubstitutions(QStringLiteral("굴림체"),
                               {QStringLiteral("NanumGothicCoding"), QStringLiteral("NanumGothic")});
    QFont::insertSubstitutions(QStringLiteral("GulimChe"), {QStringLiteral("NanumGothicCoding")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

void installKoreanTranslations(QApplication &app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_ko", "qt_ko"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir)) {
            QApplication::installTranslator(translator);
            break;
        }
        delete translator;
    }
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
}

} // namespace

void setupApplication(QApplication &app)
{
    installFontSubstitutes();
    installKoreanTranslations(app);
    QApplication::setFont(designFont(QStringLiteral("굴림"), 9));
    QApplication::setApplicationName(QStringLiteral("tqm5150-upgrade"));
    QApplication::setQuitOnLastWindowClosed(true);
}

} // namespace kit
