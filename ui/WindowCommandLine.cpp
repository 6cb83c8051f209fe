/*
 * Turns the window program's arguments into a WindowCommandLine in one pass from left to right.
 * The pass gathers files as absolute paths, returns at once on a help or version option, and only
 * remembers an unknown option, which is refused once all arguments have been seen. Where Qt's
 * options are still present, a table of them tells how many arguments to step over, so that an
 * option's value is not mistaken for a file. Nothing is printed or opened here: the caller acts on
 * the result.
 */
#include "ui/WindowCommandLine.h"

#include "engine/Version.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>
#include <optional>

namespace vendrik {

namespace {

QString Usage(const QString& program)
{
    // arg() replaces every %1, so the one call fills in both places where the program is named.
    return QCoreApplication::translate(
               "WindowCommandLine",
               "Usage: %1 [FILE]...\n"
               "Cleans HTML files saved by office programs of formatting clutter, in a window.\n"
               "Each FILE, an .htm or .html file, is cleaned at once; several files are cleaned\n"
               "one after another, each into the folder of the \"Cleaned file\" field under its\n"
               "own name. When a window is already open in the current folder on the same\n"
               "display, a second %1 hands its files to that window and ends, instead of\n"
               "opening another; without a display, it hands them to one on any display.\n"
               "\n"
               "Options:\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n"
               "\n"
               "To clean files from a script, use vendrik-clean.\n")
        .arg(program);
}

// Qt's own options, which the application object takes out of the arguments: those of every
// application, of widget applications and of the X11 platform. Each may be written with two
// dashes as well.
struct QtOption {
    // Without leading dashes; compared exactly, case included.
    const char* name;
    // Whether the next argument is the option's value. Wrongly true, it would swallow a file that
    // follows; wrongly false, the value would be taken for a file.
    bool takesArgument;
};

constexpr std::array kQtOptions{
    QtOption{"platform", true},       QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},  QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowtitle", true},
    QtOption{"qwindowicon", true},    QtOption{"display", true},
    QtOption{"geometry", true},       QtOption{"title", true},
    QtOption{"icon", true},           QtOption{"style", true},
    QtOption{"stylesheet", true},     QtOption{"session", true},
    QtOption{"name", true},           QtOption{"visual", true},
    QtOption{"ncols", true},          QtOption{"graphicssystem", true},
    QtOption{"widgetcount", false},   QtOption{"reverse", false},
    QtOption{"cmap", false},          QtOption{"nograb", false},
    QtOption{"dograb", false},        QtOption{"sync", false},
    QtOption{"testability", false},
};

// How many arguments after `argument` belong to it when it is one of Qt's options (0 or 1);
// nothing when it is not one.
std::optional<int> QtOptionArguments(const QString& argument)
{
    // Both "-style" and "--style" become "style".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // The forms with "=" that Qt reads: -style=NAME, -stylesheet=FILE, -qmljsdebugger=PORT.
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        name.truncate(equals);
        const bool known = name == QLatin1String("style") ||
                           name == QLatin1String("stylesheet") ||
                           name == QLatin1String("qmljsdebugger");
        // The value is part of the same argument, so none follows: "-style=fusion" gives 0, while
        // "-platform=xcb" gives nothing and ends up refused.
        return known ? std::optional<int>(0) : std::nullopt;
    }
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name)) {
            return option.takesArgument ? 1 : 0;
        }
    }
    return std::nullopt;
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments, QtOptions qtOptions)
{
    QString program =
        arguments.isEmpty() ? QStringLiteral("vendrik") : QFileInfo(arguments.first()).fileName();
#ifdef Q_OS_WIN
    // The command's name, as the user types it.
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        program.chop(4);
    }
#endif
    WindowCommandLine commandLine;
    // Only the first one is kept, and not refused on the spot, so that "--foo --help" still shows
    // the help.
    QString unknownOption;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" counts as a file name, as does everything after "--", a second "--" included.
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
        } else if (const std::optional<int> taken = QtOptionArguments(argument);
                   qtOptions == QtOptions::Present && taken) {
            // With "-platform xcb page.htm", i goes from 1 to 2 here and to 3 in the loop, at the
            // file. If the value is missing, i passes the end and the loop stops.
            i += *taken;
        } else if (unknownOption.isEmpty()) {
            unknownOption = argument;
        }
    }
    if (!unknownOption.isEmpty()) {
        // The files gathered so far are dropped. The two-argument arg() fills both markers in one
        // pass, so a "%2" within the program's name stays as it is.
        return {WindowCommandLine::Action::Refuse, {},
                QCoreApplication::translate("WindowCommandLine",
                                            "%1: unknown option '%2'\nTry '%1 --help'.\n")
                    .arg(program, unknownOption)};
    }
    return commandLine;
}

} // namespace vendrik
