/*
 * Words an engine error for the window in the user's language. The overload taking an Error
 * converts its byte strings to QString and passes them with the kind to one switch, which picks a
 * translatable sentence and fills in file and reason.
 */
#include "ui/ErrorText.h"

#include "ui/ErrorBox.h"
#include "ui/TextBytes.h"

#include <QCoreApplication>

namespace vendrik {

namespace {

class ErrorWords
{
    // Gives the class a tr() whose translation context is "ErrorText", not the class name;
    // translations are looked up under that string.
    Q_DECLARE_TR_FUNCTIONS(ErrorText)

public:
    // Each text as Error::Describe() words it, followed after an open or create failure by the
    // reason, as Error::DescribeFully() adds it.
    static QString Of(Error::Kind kind, const QString& file, const QString& reason)
    {
        switch (kind) {
        case Error::Kind::Message:
            return reason;
        case Error::Kind::CannotOpen:
            // Both values go into one arg() call, so a "%2" inside a file name stays as it is;
            // chained calls would put the reason there.
            return reason.isEmpty() ? tr("Cannot open file %1").arg(file)
                                    : tr("Cannot open file %1: %2").arg(file, reason);
        case Error::Kind::CannotCreate:
            return reason.isEmpty() ? tr("Cannot create file %1").arg(file)
                                    : tr("Cannot create file %1: %2").arg(file, reason);
        case Error::Kind::ReadFailed:
            return reason.isEmpty() ? tr("Stream read error")
                                    : tr("Stream read error: %1").arg(reason);
        case Error::Kind::InputChanged:
            return tr("Stream read error: %1 was changed by another program").arg(file);
        case Error::Kind::WriteFailed:
            return reason.isEmpty() ? tr("Stream write error")
                                    : tr("Stream write error: %1").arg(reason);
        case Error::Kind::TooLarge:
            return tr("Text exceeds memo capacity");
        case Error::Kind::OutOfMemory:
            return tr("Out of memory: %1").arg(file);
        }
        // Reached only by a kind that matches no case above.
        return reason;
    }
};

} // namespace

QString ErrorText(Error::Kind kind, const QString& shownFile, const QString& reason)
{
    return ErrorWords::Of(kind, shownFile, reason);
}

QString ErrorText(const Error& error)
{
    if (error.GetKind() == Error::Kind::Message) {
        return BytesToText(error.what());
    }
    return ErrorText(error.GetKind(), BytesToText(error.File()), BytesToText(error.Reason()));
}

QString ErrorSentence(const QString& text)
{
    // Goes through bytes because the full-stop rule tests the last byte: "Out of memory: a.htm"
    // gains a ".", while text already ending in one is unchanged.
    return BytesToText(WithFullStop(TextToBytes(text)));
}

} // namespace vendrik
