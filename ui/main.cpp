#include "ui/ErrorBox.h"
#include "ui/FGreed.h"
#include "ui/FMain.h"
#include "ui/Language.h"

#include <QApplication>
#include <QLocale>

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

} // namespace

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    // The menu entry, by which a Wayland desktop finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vendrik.Vendrik"));
    vendrik::UseWindowLanguage(vendrik::ChooseWindowLanguage(QLocale::system().uiLanguages()));
    TForm1 Form1;
    TGreed Greed(&Form1);
    Form1.SetProgressSink(&Greed);
    Form1.show();
    return application.exec();
}
