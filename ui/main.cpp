#include "engine/files/FileLayer.h"
#include "ui/ErrorBox.h"
#include "ui/FGreed.h"
#include "ui/FMain.h"
#include "ui/Language.h"
#include "ui/SingleInstance.h"
#include "ui/WindowCommandLine.h"
#include "ui/WindowDisplay.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

namespace {

// The last line of defence: an exception that escapes an event handler is shown in the error
// box, and the program goes on.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        bool handled = false;
        vendrik::RunGuarded([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

#ifdef Q_OS_WIN
// A window program has no console of its own. Started from one, it writes to that console, in
// UTF-16 as a console takes it; into a file or a pipe it writes UTF-8, as vendrik-clean does.
void Print(const QString& text, std::FILE* stream)
{
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    bool ownHandle = false;
    if ((handle == nullptr || handle == INVALID_HANDLE_VALUE) &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        ownHandle = handle != INVALID_HANDLE_VALUE;
    }
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = QString(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"))
                                      .toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
    } else {
        std::fputs(text.toUtf8().constData(), stream);
        std::fflush(stream);
    }
    if (ownHandle) {
        CloseHandle(handle);
    }
}
#else
void Print(const QString& text, std::FILE* stream)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}
#endif

// The folder the program was started from, where its Vendrik.ini lives, without links, so that
// two ways to name one folder find one window.
QString StartFolder()
{
    const QString current = QDir::currentPath();
    const QString canonical = QFileInfo(current).canonicalFilePath();
    return canonical.isEmpty() ? current : canonical;
}

void UseUserLanguage()
{
    vendrik::UseWindowLanguage(vendrik::ChooseWindowLanguage(QLocale::system().uiLanguages()));
}

void BringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// Without a display, where Qt would end the program as soon as the application object is made:
// the files go to the user's window open in this folder on any display, and the user is told
// where they went, or why nothing could be done. Returns the exit status.
int HandOverWithoutDisplay(const QString& program, const QStringList& files)
{
    using vendrik::SingleInstance;

    const QString noDisplay =
        QCoreApplication::translate("WindowStart", "%1: no display to show a window on (neither "
                                                   "DISPLAY nor WAYLAND_DISPLAY is set)")
            .arg(program);
    if (files.isEmpty()) {
        // Nothing to hand over, and a window brought to the front on a display the user is not
        // at helps nobody.
        Print(noDisplay + QLatin1Char('\n'), stderr);
        return 1;
    }
    const SingleInstance::AnyWindow window =
        SingleInstance::HandOverToAnyWindow(StartFolder(), files);
    const QString display = window.display.isEmpty()
                                ? QCoreApplication::translate("WindowStart", "another display")
                                : window.display;
    QString text;
    switch (window.delivery) {
    case SingleInstance::Delivery::Taken: {
        const int count = int(files.size());
        const QString what =
            count == 1 ? files.first()
                       : QCoreApplication::translate("WindowStart", "%n files", nullptr, count);
        text = QCoreApplication::translate("WindowStart",
                                           "%1: handed %2 to the window open on %3\n")
                   .arg(program, what, display);
        break;
    }
    case SingleInstance::Delivery::NoAnswer:
        text = QCoreApplication::translate(
                   "WindowStart", "%1, and the window open in this folder on %2 did not answer\n")
                   .arg(noDisplay, display);
        break;
    case SingleInstance::Delivery::NoServer:
        text = QCoreApplication::translate(
                   "WindowStart", "%1, and no window open in this folder to hand the files to\n")
                   .arg(noDisplay);
        break;
    }
    Print(text, stderr);
    return window.delivery == SingleInstance::Delivery::Taken ? 0 : 1;
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    using vendrik::QtOptions;
    using vendrik::SingleInstance;
    using vendrik::WindowCommandLine;

#ifndef Q_OS_WIN
    // Before any file is opened, so that none takes a closed stream's number. (A Windows window
    // program has no standard streams to begin with; Print() finds the console itself.)
    vendrik::OpenClosedStandardStreams();
#endif

    // --help, --version and an option that is neither the program's nor Qt's are answered
    // before the window system is reached, so that they work without a display. The rest is
    // read once Qt has taken its own options out.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments += QString::fromLocal8Bit(argv[i]);
    }
    if (vendrik::ParseWindowCommandLine(rawArguments, QtOptions::Present).action !=
        WindowCommandLine::Action::StartWindow) {
        // An application without a window system, only for the answer's translation.
        const QCoreApplication core(argc, argv);
        UseUserLanguage();
        const WindowCommandLine early =
            vendrik::ParseWindowCommandLine(rawArguments, QtOptions::Present);
        const bool answer = early.action == WindowCommandLine::Action::Answer;
        Print(early.text, answer ? stdout : stderr);
        return answer ? 0 : 2;
    }

    // Qt ends a program that has no display to show its window on, with a message about its
    // plugins: decided here, before it can.
    const vendrik::DisplayEnvironment environment =
        vendrik::DisplayEnvironment::OfProcess(rawArguments);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    if (!vendrik::CanShowWindow(environment)) {
        const QCoreApplication core(argc, argv);
        UseUserLanguage();
        const WindowCommandLine commandLine =
            vendrik::ParseWindowCommandLine(rawArguments, QtOptions::Present);
        return HandOverWithoutDisplay(
            QFileInfo(rawArguments.value(0, QStringLiteral("vendrik"))).fileName(),
            commandLine.files);
    }
#endif

    TApplication application(argc, argv);
    // The menu entry, by which a Wayland desktop finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vendrik.Vendrik"));
    UseUserLanguage();
    const WindowCommandLine commandLine = vendrik::ParseWindowCommandLine(application.arguments());
    if (commandLine.action != WindowCommandLine::Action::StartWindow) {
        const bool answer = commandLine.action == WindowCommandLine::Action::Answer;
        Print(commandLine.text, answer ? stdout : stderr);
        return answer ? 0 : 2;
    }

    // A window already open in this folder on this display takes the files, and this program
    // ends before it has shown anything. The display is the one of the platform Qt took.
    SingleInstance instance(SingleInstance::ServerName(
        StartFolder(), vendrik::DisplayOf(QGuiApplication::platformName(), environment)));
    if (instance.Start(commandLine.files) == SingleInstance::Role::HandedOver) {
        return 0;
    }
    QApplication::setWindowIcon(vendrik::ProgramIcon());

    TForm1 Form1;
    TGreed Greed(&Form1);
    Form1.SetProgressWindow(&Greed);
    Form1.show();
    // Cleaned once the event loop runs, with the window on screen and its list loaded.
    if (!commandLine.files.isEmpty()) {
        QMetaObject::invokeMethod(
            &Form1, [&Form1, files = commandLine.files] { Form1.OpenFiles(files); },
            Qt::QueuedConnection);
    }
    QObject::connect(
        &instance, &SingleInstance::FilesReceived, &Form1,
        [&Form1](const QStringList& files) {
            BringToFront(Form1);
            if (!files.isEmpty()) {
                Form1.OpenFiles(files);
            }
        },
        Qt::QueuedConnection);
    // A window that is closing takes no more files: the next vendrik opens a window of its own.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &instance,
                     &SingleInstance::Stop);
    return application.exec();
}
