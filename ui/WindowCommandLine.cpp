#include "ui/WindowCommandLine.h"

#include "engine/Version.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vendrik {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("WindowCommandLine", text);
}

QString Usage(const QString& program)
{
    return Tr("Usage: %1 [FILE]\n"
              "Cleans HTML files saved by office programs of formatting clutter, in a window.\n"
              "With FILE, an .htm or .html file, the window cleans it at once into the output\n"
              "named in the window, as when the file is dropped on it.\n"
              "\n"
              "Options:\n"
              "  -h, --help     show this help and exit\n"
              "  -v, --version  show the version and exit\n"
              "\n"
              "To clean many files, or from a script, use vendrik-clean.\n")
        .arg(program);
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments)
{
    const QString program =
        arguments.isEmpty() ? QStringLiteral("vendrik") : QFileInfo(arguments.first()).fileName();
    WindowCommandLine commandLine;
    QString unknownOption;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool option = !optionsEnded && argument.startsWith(QLatin1Char('-')) &&
                            argument != QLatin1String("-");
        if (!option) {
            commandLine.files += QFileInfo(argument).absoluteFilePath();
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            return {WindowCommandLine::Action::Answer, {}, Usage(program)};
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            const QString version = QLatin1String(kVersion);
            return {WindowCommandLine::Action::Answer, {}, program + ' ' + version + '\n'};
        } else if (unknownOption.isEmpty()) {
            unknownOption = argument;
        }
    }
    if (!unknownOption.isEmpty()) {
        return {WindowCommandLine::Action::Refuse, {},
                Tr("%1: unknown option '%2'\nTry '%1 --help'.\n").arg(program, unknownOption)};
    }
    return commandLine;
}

} // namespace vendrik
