#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

namespace trelk::test {

// A word drawn big, centred in its box (page space, y up).
struct Word {
    QString text;
    QRectF box;
};

// A scan (a JPEG with three colour components) of an area of `size` points at 100 dpi, showing the words in bold; `pixels`
// receives its size.
QByteArray scanOfWords(const QSizeF& size, const std::vector<Word>& words, QSize* pixels);

} // namespace trelk::test
