#include "ui/ErrorBox.h"
#include "ui/FGreed.h"
#include "ui/FMain.h"
#include "ui/Language.h"
#include "ui/WindowCommandLine.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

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

void Print(const QString& text, std::FILE* stream)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    using vendrik::WindowCommandLine;

    // --help and --version are answered before the window system is reached, so that they work
    // without a display. The rest is read once Qt has taken its own options out.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments += QString::fromLocal8Bit(argv[i]);
    }
    if (const WindowCommandLine early = vendrik::ParseWindowCommandLine(rawArguments);
        early.action == WindowCommandLine::Action::Answer) {
        Print(early.text, stdout);
        return 0;
    }

    TApplication application(argc, argv);
    // The menu entry, by which a Wayland desktop finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vendrik.Vendrik"));
    vendrik::UseWindowLanguage(vendrik::ChooseWindowLanguage(QLocale::system().uiLanguages()));
    const WindowCommandLine commandLine = vendrik::ParseWindowCommandLine(application.arguments());
    if (commandLine.action != WindowCommandLine::Action::StartWindow) {
        const bool answer = commandLine.action == WindowCommandLine::Action::Answer;
        Print(commandLine.text, answer ? stdout : stderr);
        return answer ? 0 : 2;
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
    return application.exec();
}
