#include "ui/ErrorBox.h"

#include "ui/TextBytes.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

namespace vendrik {

QString ApplicationTitle(const QString& executableName)
{
    const QString base = executableName.section(QLatin1Char('.'), 0, 0);
    return base.left(1) + base.mid(1).toLower();
}

std::string WithFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

void ShowErrorBox(const std::string& message)
{
    const QString title = ApplicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QMessageBox box(QMessageBox::Critical, title, BytesToText(WithFullStop(message)), QMessageBox::Ok);
    box.setWindowIcon(ProgramIcon());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
}

} // namespace vendrik
