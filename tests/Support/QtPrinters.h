/*
 * Printers that Google Test uses to show QStrings, string lists, byte arrays, points, rects and
 * sizes as readable text in failure messages, instead of as raw bytes.
 */
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }
// Items are joined with '|' inside brackets, so a list of "a" and "b" prints as [a|b] and an empty
// list prints as [].
inline void PrintTo(const QStringList& value, std::ostream* out) { *out << '[' << value.join(QStringLiteral("|")).toStdString() << ']'; }
// Only the first 200 bytes are shown, which keeps the message short when the array holds a whole
// file.
inline void PrintTo(const QByteArray& value, std::ostream* out) { *out << '"' << value.left(200).toStdString() << '"'; }
inline void PrintTo(const QPointF& p, std::ostream* out) { *out << '(' << p.x() << ", " << p.y() << ')'; }
// Origin then size: a rect at (72, 100) that is 200 wide and 30 high prints as (72, 100, 200 x
// 30).
inline void PrintTo(const QRectF& r, std::ostream* out) { *out << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')'; }
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << " x " << s.height(); }
inline void PrintTo(const QSizeF& s, std::ostream* out) { *out << s.width() << " x " << s.height(); }
