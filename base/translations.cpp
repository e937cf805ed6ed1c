// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace base
{

// A translator is parented to the application so an installed one lives as long as it; one that
// fails to load is deleted at once, leaving that part of Qt's words untranslated.
void installQtTranslations(QCoreApplication &app)
{
    // Only the qtbase file is looked for: when it is embedded, both files are loaded from the
    // resources, otherwise both from Qt's installed translations folder.
    const QString dir = QFile::exists(QStringLiteral(":/i18n/qtbase_ko.qm"))
                            ? QStringLiteral(":/i18n")
                            : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_ko", "qtserialport_ko"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace base
