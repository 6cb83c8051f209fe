#pragma once

#include "engine/base/Error.h"

#include <QString>

namespace vendrik {

// The window's words for a failure of `kind` on `shownFile` (the path as the user knows it),
// with `reason`: the system's own text for the failure, or the program's, kept as it stands. In
// English they are exactly Error::DescribeFully(kind, shownFile, reason), the words
// vendrik-clean prints; in Russian their translation, the file and the reason as data. A
// Message is `reason` as it stands. No full stop is added.
QString ErrorText(Error::Kind kind, const QString& shownFile, const QString& reason);

// ErrorText() of the kind, file and reason of `error`; for a Message, its own text.
QString ErrorText(const Error& error);

// `text` as the error box shows it: with the full stop that WithFullStop() adds.
QString ErrorSentence(const QString& text);

} // namespace vendrik
