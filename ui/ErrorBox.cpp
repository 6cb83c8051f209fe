/*
 * Turns failures and refusals into modal message boxes. An exception in flight is rethrown to find
 * its type, worded as bytes, given its full stop, converted to QString and shown; a warning's text
 * skips those steps and is shown unchanged.
 */
#include "ui/ErrorBox.h"

#include "engine/base/Error.h"
#include "ui/ErrorText.h"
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

QString MessageBoxTitle()
{
    return ApplicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

std::string WithFullStop(std::string message)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and text ending
    // in a non-ASCII letter would get no full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

namespace {

void ShowMessageBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, MessageBoxTitle(), text, QMessageBox::Ok);
    box.setWindowIcon(ProgramIcon());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void ShowErrorBox(const std::string& message)
{
    ShowMessageBox(QMessageBox::Critical, BytesToText(WithFullStop(message)));
}

void ShowWarningBox(const QString& text)
{
    ShowMessageBox(QMessageBox::Warning, text);
}

std::string CurrentExceptionText()
{
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type;
        // with none being handled, this would end the program through std::terminate.
        throw;
    } catch (const Error& error) {
        return TextToBytes(ErrorText(error));
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

void ShowCurrentException()
{
    ShowErrorBox(CurrentExceptionText());
}

} // namespace vendrik
