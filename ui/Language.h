#pragma once

#include <QStringList>

namespace vendrik {

// The languages the windows speak. Their texts are written in English in the code; Russian comes
// from the translation ui/translations/vendrik_ru.ts, built into the program.
enum class WindowLanguage { English, Russian };

// The windows' language for a user whose preferred languages are `uiLanguages`, most preferred
// first, as QLocale::uiLanguages() lists them ("ru-RU", "en-GB", "de"...): the first of them that
// is Russian or English decides, so "de:ru" gives Russian and "en:ru" English; English when
// none is either.
WindowLanguage ChooseWindowLanguage(const QStringList& uiLanguages);

// Makes the application speak `language` from now on: Russian installs the windows' translation
// and, when it is installed on the system, Qt's own (the file dialog, the buttons of message
// boxes); English removes them again. Windows built before keep their texts, so call it before
// building them. Requires a QCoreApplication. Returns false when the windows' Russian
// translation could not be loaded; the windows then stay English.
bool UseWindowLanguage(WindowLanguage language);

} // namespace vendrik
