#include "ui/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vendrik {
namespace {

// The translators live as long as the application may use them; one of each is enough, since
// they are only ever swapped for the same ones.
QTranslator& WindowTranslator()
{
    static QTranslator translator;
    return translator;
}

QTranslator& QtTranslator()
{
    static QTranslator translator;
    return translator;
}

} // namespace

WindowLanguage ChooseWindowLanguage(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        switch (QLocale(name).language()) {
        case QLocale::Russian:
            return WindowLanguage::Russian;
        case QLocale::English:
            return WindowLanguage::English;
        default:
            break;
        }
    }
    return WindowLanguage::English;
}

bool UseWindowLanguage(WindowLanguage language)
{
    QCoreApplication::removeTranslator(&WindowTranslator());
    QCoreApplication::removeTranslator(&QtTranslator());
    if (language == WindowLanguage::English) {
        return true;
    }
    // Qt's own texts are a comfort, not a must: without qt6-translations-l10n they stay English.
    if (QtTranslator().load(QStringLiteral("qtbase_ru"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&QtTranslator());
    }
    // qt_add_translations() builds vendrik_ru.qm into the program under :/i18n.
    if (!WindowTranslator().load(QStringLiteral(":/i18n/vendrik_ru.qm"))) {
        return false;
    }
    QCoreApplication::installTranslator(&WindowTranslator());
    return true;
}

} // namespace vendrik
