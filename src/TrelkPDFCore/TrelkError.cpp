#include "TrelkError.h"

#include <new>

namespace trelk {

namespace {

// The engine's own messages start in lower case and end without a stop ("cannot find object in
// xref (12 0 R)"): shown after a sentence, they read as one too.
QString asSentence(QString words)
{
    words = words.trimmed();
    if (words.isEmpty())
        return words;
    words[0] = words[0].toUpper();
    const QChar last = words.back();
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        words += QLatin1Char('.');
    return words;
}

} // namespace

QString TrelkError::causeOf(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const TrelkError*>(&error)) {
        const QString description = asSentence(known->errorDescription());
        return known->cause().isEmpty() ? description : description + QLatin1Char(' ') + known->cause();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("There was not enough memory.");
    return asSentence(QString::fromUtf8(error.what()));
}

} // namespace trelk
